args: cimport -q
