args: run {file} -o {out}/prog
env: VESK_THREADS=1
