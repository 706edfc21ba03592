# Without -v nothing is printed.
args: fmt --write files/two.vesk
copy: files/two.vesk
show: files/two.vesk
