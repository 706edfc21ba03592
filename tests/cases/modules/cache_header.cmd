# Editing a header that a header of a C link source includes compiles that source again.
sh: sh cache/header.sh
copy: cache/header.sh
copy: header/main.vesk
copy: header/native/calc.c
copy: header/native/calc.h
copy: header/native/inner.h
