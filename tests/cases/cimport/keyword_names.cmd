# A C function named like a keyword cannot be declared: it is skipped, with
# the reason, and the rest still parses.
args: cimport vendor/keywords.h --only keywords.h -o keyword_names.out.vesk
copy: vendor/keywords.h
show: keyword_names.out.vesk
