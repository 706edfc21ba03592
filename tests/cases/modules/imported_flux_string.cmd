# String fluxes of an imported module, read after writes from both modules.
args: run {file} -o {out}/prog
copy: reactive/names.vesk
leaks: no
# Known leak: the earlier value of a string module variable that another module writes is not released when it is replaced.
