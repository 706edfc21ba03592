# Threads under the race detector; the address build is the plain case's.
args: run spawn_one_turn.vesk -o {out}/prog
env: VESK_SANITIZE=thread
env: VESK_THREADS=1
levels: no
sanitize: no
