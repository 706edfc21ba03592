# The importer's instances of a module's generics call the module's own functions.
args: run {file} -o {out}/prog
copy: private_calls/shelf.vesk
