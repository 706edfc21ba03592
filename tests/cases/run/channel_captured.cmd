args: run {file} -o {out}/prog
# Known leak: a closure capturing a channel is not released.
leaks: no
