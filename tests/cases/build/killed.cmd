args: run {file} -o {out}/prog
sanitize: no
