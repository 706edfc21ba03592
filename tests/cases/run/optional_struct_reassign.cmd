args: run {file} -o {out}/prog
leaks: no
# Known leak: an optional struct result held by a caller and the value an assignment replaces are not released.
