/*
 * Defines one guarded constant, the factor that scale_up multiplies by.
 */
#ifndef SCALE_H
#define SCALE_H
#define SCALE_FACTOR 3
#endif
