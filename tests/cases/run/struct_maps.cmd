args: run {file} -o {out}/prog
# Known leak: an array field of a struct stored in a map is not released.
leaks: no
