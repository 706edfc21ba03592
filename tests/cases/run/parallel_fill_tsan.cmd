# The million-element fill under the race detector; the address build is the
# plain case's.
args: run parallel_fill.vesk -o {out}/prog
env: VESK_SANITIZE=thread
levels: no
sanitize: no
