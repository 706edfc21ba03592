# The generic templates of an imported module are instantiated by the importer.
args: run {file} -o {out}/prog
copy: kit/tools.vesk
