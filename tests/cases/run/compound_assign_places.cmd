args: run {file} -o {out}/prog
# Known leak: a struct read out of a map of structs is not released.
leaks: no
