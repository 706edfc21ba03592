args: run {file} -o {out}/prog
# Known leak: an array literal passed straight to exec carries no drop kind.
leaks: no
