# Optional struct results: each caller owns the copy it receives, and a replaced value goes with its fields.
args: run {file} -o {out}/prog
