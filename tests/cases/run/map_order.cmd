args: run {file} -o {out}/prog
# Known leak: an interpolated key passed to a map's delete is not released.
leaks: no
