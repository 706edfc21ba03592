args: run {file} -o {out}/prog
# Known leak: an any[] row taken out of the outer array (a popped row, a copied row) is an any[] variable, and any[] variables carry no drop kind.
leaks: no
