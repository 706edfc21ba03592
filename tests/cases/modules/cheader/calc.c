/*
 * Stateless one-line functions over several C number types and a string.
 */
#include "calc.h"

#include <string.h>

int calc_add(int a, int b) { return a + b; }

double calc_scale(double x, double factor) { return x * factor; }

long calc_length(const char *text) { return (long)strlen(text); }

/* The subtraction runs in int; for 0 it gives -40000, which narrows to 25536. */
int16_t calc_wrap(int16_t value) { return (int16_t)(value - 40000); }

uint64_t calc_big(uint64_t n) { return n * 1000000000000ULL; }
