# The header name is never pasted into the #include line with a quote in it.
args: cimport a.h"
