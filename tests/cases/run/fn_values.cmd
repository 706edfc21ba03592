args: run {file} -o {out}/prog
# Known leak: closure records built with malloc and returned carry no drop kind.
leaks: no
