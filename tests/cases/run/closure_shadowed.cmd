args: run {file} -o {out}/prog
# Known leak: an enum value with a payload built inside a lambda is not released.
leaks: no
