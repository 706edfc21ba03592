# -v lists every skipped declaration instead of the first 20.
args: cimport vendor/many_skips.h --only many_skips -v
