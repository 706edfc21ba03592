# The same C source in two folders, each with its own header, builds two objects.
sh: sh cache/same_source.sh
copy: cache/same_source.sh
copy: header/main.vesk
copy: header/native/calc.c
copy: header/native/calc.h
copy: header/native/inner.h
