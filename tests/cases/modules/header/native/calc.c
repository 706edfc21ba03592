/*
 * Doubles its argument with a factor that arrives through calc.h.
 */
#include "calc.h"

int calc_scale(int n) { return n * CALC_FACTOR; }
