args: cimport -I
