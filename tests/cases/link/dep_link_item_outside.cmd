# A dependency let in still links only files of its own: a `link` item that
# climbs out of its folder is refused, as the same path in its manifest is.
args: run dep_item_outside/main.vesk -o {out}/prog
copy: dep_item_outside/vesk.toml
copy: dep_item_outside/main.vesk
copy: dep_item_outside/outside.c
copy: dep_item_outside/deps/native/vesk.toml
copy: dep_item_outside/deps/native/lib.vesk
