# Reading an imported array flux is refused at the read, not miscompiled.
args: run {file} -o {out}/prog
copy: shared/reactive.vesk
