# A string module variable frees the text it held when a new one replaces it.
args: run {file} -o {out}/prog
