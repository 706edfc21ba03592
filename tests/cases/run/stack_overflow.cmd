args: run {file} -O0 -o {out}/prog
sanitize: no
levels: no
