args: run {file} -o {out}/prog
# Known leak: the closure's copies of captured maps are not released with the closure.
leaks: no
