# Reads of imported fluxes, writes of the variables they read from both
# modules, and watches of both modules run by the importer's writes.
args: run {file} -o {out}/prog
copy: reactive/gauge.vesk
