# No arguments and no std folder: nothing is written, not even the folder.
args: doc
copy: nothing_exported.vesk
show: docs
