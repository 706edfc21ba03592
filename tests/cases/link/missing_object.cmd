# An object the manifest lists must exist.
args: run missing_object/main.vesk -o {out}/prog
copy: missing_object/vesk.toml
copy: missing_object/main.vesk
