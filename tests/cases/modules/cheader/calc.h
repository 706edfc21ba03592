/* A small C library whose declarations cimport turns into a module. */
#ifndef CALC_H
#define CALC_H

#include <stdint.h>

int calc_add(int a, int b);
double calc_scale(double x, double factor);
long calc_length(const char *text);
int16_t calc_wrap(int16_t value);
uint64_t calc_big(uint64_t n);

#endif
