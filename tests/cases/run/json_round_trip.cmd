args: run {file} -o {out}/prog
# Known leak: Json values carry no drop kind yet.
leaks: no
