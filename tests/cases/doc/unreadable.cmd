args: doc missing.vesk -o out
copy: lex_error.vesk
