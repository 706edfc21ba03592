/*
 * Scales by the header's constant and takes truncated square roots through the math library.
 */
#include "include/scale.h"

#include <math.h>

int scale_up(int x) { return x * SCALE_FACTOR; }

/* The cast drops the fraction, so root_of(10) is 3. */
int root_of(int x) { return (int)sqrt((double)x); }
