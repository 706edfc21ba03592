# Exported module variables shared between a module and its importer.
args: run {file} -o {out}/prog
copy: shared/settings.vesk
copy: shared/base.vesk
