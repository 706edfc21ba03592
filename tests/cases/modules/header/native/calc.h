/*
 * Declares calc_scale and passes the factor in inner.h on to includers.
 */
#include "inner.h"

int calc_scale(int n);
