# A dependency's `link` items need the project's consent, as its [link] does.
args: run dep_item_unlet/main.vesk -o {out}/prog
copy: dep_item_unlet/vesk.toml
copy: dep_item_unlet/main.vesk
copy: dep_item_unlet/deps/native/vesk.toml
copy: dep_item_unlet/deps/native/lib.vesk
copy: dep_item_unlet/deps/native/twice.c
