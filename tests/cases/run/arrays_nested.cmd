args: run {file} -o {out}/prog
# Known leak: an array literal pushed onto a nested array and the element pop() hands back carry no drop kind.
leaks: no
