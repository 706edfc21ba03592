# Threads under the race detector; the address build is the plain case's.
args: run spawn_answers.vesk -o {out}/prog
env: VESK_SANITIZE=thread
levels: no
sanitize: no
