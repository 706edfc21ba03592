# Without --write the file is printed formatted and left alone.
args: fmt files/two.vesk
copy: files/two.vesk
show: files/two.vesk
