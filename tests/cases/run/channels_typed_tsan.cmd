args: run channels_typed.vesk -o {out}/prog
env: VESK_SANITIZE=thread
levels: no
