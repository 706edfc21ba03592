/* Holds the factor that calc_scale uses, included by way of calc.h. */
#define CALC_FACTOR 2
