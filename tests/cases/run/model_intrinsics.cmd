args: run {file} -o {out}/prog
# Known leak: texts the model intrinsics build carry no drop kind yet.
leaks: no
