# With [link] deps naming it, the dependency's C source and flags join the link.
args: run dep_allowed/main.vesk -o {out}/prog
copy: dep_allowed/vesk.toml
copy: dep_allowed/main.vesk
copy: dep_allowed/deps/native/vesk.toml
copy: dep_allowed/deps/native/twice.c
