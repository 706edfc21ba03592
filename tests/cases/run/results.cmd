args: run {file} -o {out}/prog
# Known leak: a struct boxed into a result with Ok is not released: the result's release keeps pointer payloads.
leaks: no
