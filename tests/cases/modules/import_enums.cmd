# Enums and structs exported by a module, and functions returning them, used by the importer.
args: run {file} -o {out}/prog
copy: shapes/kinds.vesk
