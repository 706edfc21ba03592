# An imported string module variable keeps its readers' texts alive while either module replaces it.
args: run {file} -o {out}/prog
copy: reactive/names.vesk
