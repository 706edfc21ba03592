args: run {file} -o {out}/prog
# Known leak: the heap cell of an optional scalar variable (`int? maybe = 9`) carries no drop kind, so emptying it with null leaves the cell.
leaks: no
