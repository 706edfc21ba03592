# A string module variable read across calls that replace it frees each replaced text once.
args: run {file} -o {out}/prog
