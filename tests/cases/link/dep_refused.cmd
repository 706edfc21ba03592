# A dependency's [link] settings are refused unless the project lets that dependency in.
args: run dep_refused/main.vesk -o {out}/prog
copy: dep_refused/vesk.toml
copy: dep_refused/main.vesk
copy: dep_refused/deps/native/vesk.toml
copy: dep_refused/deps/native/twice.c
