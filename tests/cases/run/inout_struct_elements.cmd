args: run {file} -o {out}/prog
# Known leak: an array of structs made by a literal is not released with its copies.
leaks: no
