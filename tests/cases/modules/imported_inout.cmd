# Inout parameters of imported functions and methods write back.
args: run {file} -o {out}/prog
copy: inout/tally.vesk
