# A lexical error alone does not stop the page.
args: doc -o out {file}
copy: lex_error.vesk
show: out/lex_error.md
