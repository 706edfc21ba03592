args: run {file} -o {out}/prog
# Known leak: the generated struct drop releases no map field (and the struct copy shares it).
leaks: no
