# `-o` naming the header would replace it with the declarations: refused.
args: cimport vendor/keywords.h -o vendor/keywords.h
copy: vendor/keywords.h
show: vendor/keywords.h
