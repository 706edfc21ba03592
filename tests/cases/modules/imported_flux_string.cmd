# String fluxes of an imported module, read after writes from both modules.
args: run {file} -o {out}/prog
copy: reactive/names.vesk
