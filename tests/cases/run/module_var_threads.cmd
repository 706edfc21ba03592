# A module's string module variable replaced once another module started a thread.
args: run {file} -o {out}/prog
