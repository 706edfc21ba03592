# An imported module's signatures, fields and templates are read with the
# types its own check found, however its types are numbered.
args: run {file} -o {out}/prog
copy: kit/declared.vesk
