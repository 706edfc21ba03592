args: run {file} -o {out}/prog
# Known leak: the string a spawned call receives and the one await hands back are not released.
leaks: no
