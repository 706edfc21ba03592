# A module of a dependency that is a link to a file elsewhere is still the
# dependency's: its `link` items keep to the dependency's folder.
setup: ln -s ../../away/m.vesk dep_linked_module/deps/native/m.vesk
args: run dep_linked_module/main.vesk -o {out}/prog
copy: dep_linked_module/vesk.toml
copy: dep_linked_module/main.vesk
copy: dep_linked_module/deps/native/vesk.toml
copy: dep_linked_module/deps/native/lib.vesk
copy: dep_linked_module/away/m.vesk
copy: dep_linked_module/away/twice.c
