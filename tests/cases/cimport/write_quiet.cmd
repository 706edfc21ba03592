args: cimport vendor/mapping.h --only mapping.h -o out.vesk -q
copy: vendor/mapping.h
show: out.vesk
