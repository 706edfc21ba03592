args: run {file} -o {out}/prog
# Known leak: closure records built with malloc and returned, and closure call results, carry no drop kind.
leaks: no
