args: run {file} -o {out}/prog
# Known leak: any[] arrays returned by functions carry no drop kind.
leaks: no
