args: {file} -o {out}/prog
