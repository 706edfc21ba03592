# No output replaces an imported module, a `link` item, an object the
# manifest lists or the manifest itself.
sh: sh inputs/run.sh
copy: inputs/run.sh
copy: inputs/main.vesk
copy: inputs/part.vesk
copy: inputs/two.c
copy: inputs/three.c
copy: inputs/vesk.toml
