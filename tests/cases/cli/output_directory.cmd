# An output path that is a directory is named as one.
setup: mkdir made
args: compile check_ok.vesk -o made
copy: check_ok.vesk
