# Globals and traits get no page; the file counts as nothing exported.
args: doc -o out {file}
copy: nothing_exported.vesk
show: out/nothing_exported.md
