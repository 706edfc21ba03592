# The manifest's C source is compiled and linked, with its include folder and libm.
args: run {file} -o {out}/prog
copy: vesk.toml
copy: native/scale.c
copy: native/include/scale.h
