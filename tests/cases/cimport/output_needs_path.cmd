args: cimport -o
