args: run {file} -o {out}/prog
stdin: line
