args: run {file} -o {out}/prog
# Known leak: a closure record returned out of its function carries no drop kind.
leaks: no
