args: cimport
