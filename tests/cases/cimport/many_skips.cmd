args: cimport vendor/many_skips.h --only many_skips
