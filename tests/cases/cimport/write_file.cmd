# With -o the text goes to the file, and the report to standard error.
args: cimport vendor/mapping.h --only mapping.h -o out.vesk
copy: vendor/mapping.h
show: out.vesk
