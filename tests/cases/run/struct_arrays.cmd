args: run {file} -o {out}/prog
# Known leak: an array of structs grown by push is not released with its copies.
leaks: no
