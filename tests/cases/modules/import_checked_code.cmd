# An imported module's template and default values are lowered by the
# importer with the types its own check found.
args: run {file} -o {out}/prog
copy: kit/checked.vesk
