args: cimport vendor/mapping.h --only mapping.h
