args: run {file} -o {out}/prog
leaks: no
