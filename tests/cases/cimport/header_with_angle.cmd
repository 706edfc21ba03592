args: cimport <stdio.h>
