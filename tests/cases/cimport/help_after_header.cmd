# --help after the header is an unknown flag.
args: cimport stdio.h --help
