args: run {file} -o {out}/prog
# Known leak: string-array literals are an address inside their block, not a call result, and carry no drop kind.
leaks: no
