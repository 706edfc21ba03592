# Every file is tried; the one that does not parse is reported and left as it was.
args: fmt --write -v files/one.vesk files/bad.vesk files/two.vesk files/clean.vesk
copy: files/one.vesk
copy: files/bad.vesk
copy: files/two.vesk
copy: files/clean.vesk
show: files/one.vesk
show: files/bad.vesk
show: files/two.vesk
show: files/clean.vesk
