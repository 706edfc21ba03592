args: run {file} -o {out}/prog
# Known leak: a heap struct handed to a thread is not released.
leaks: no
