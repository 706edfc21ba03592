# A text read from a string module variable and still in use while a call may replace it keeps the variable's earlier values.
args: run {file} -o {out}/prog
leaks: no
# Known leak: a string module variable whose text is passed to a function of the program, or read across such a call, keeps its replaced values.
