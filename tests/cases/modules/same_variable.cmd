# Module variables of the same name in two modules link, each its own.
args: run {file} -o {out}/prog
copy: vars/counter.vesk
