# A module written by cimport from a C header, with the C source as a link item, builds and runs.
sh: sh cheader/build.sh
copy: cheader/build.sh
copy: cheader/calc.h
copy: cheader/calc.c
copy: cheader/main.vesk
