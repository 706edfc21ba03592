# The same under the race detector; the address build is the plain case's.
args: run module_var_threads.vesk -o {out}/prog
env: VESK_SANITIZE=thread
levels: no
sanitize: no
