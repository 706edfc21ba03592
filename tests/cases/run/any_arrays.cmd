args: run {file} -o {out}/prog
# Known leak: any[] arrays and the records they hold carry no drop kind.
leaks: no
