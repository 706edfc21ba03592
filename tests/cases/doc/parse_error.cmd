args: doc -o out {file}
copy: parse_error.vesk
show: out
