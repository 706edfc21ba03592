# A diamond of imports builds and runs.
args: run {file} -o {out}/prog
