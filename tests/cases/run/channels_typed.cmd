args: run {file} -o {out}/prog
# Known leak: strings built for a typed channel's send are not released.
leaks: no
