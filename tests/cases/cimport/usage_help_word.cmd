args: cimport help
