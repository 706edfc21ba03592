args: run {file} -o {out}/prog
# Known leak: the closure's copy of a captured map is not released with the closure.
leaks: no
