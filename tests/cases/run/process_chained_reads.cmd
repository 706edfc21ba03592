args: run {file} -o {out}/prog
