args: run {file} -o {out}/prog
# Known leak: the strings a spawned call builds and await hands back are not released.
leaks: no
