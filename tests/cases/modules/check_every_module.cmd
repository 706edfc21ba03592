# Every module of the program has its errors reported by check.
args: check {file}
