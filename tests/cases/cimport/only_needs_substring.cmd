args: cimport x.h --only
