# A bare name is looked up through -I, which is relative to the working directory.
args: cimport mapping.h -Ivendor --only mapping.h -q
