/* A floating-point kernel over arrays: a three-point smoothing stencil swept
 * back and forth between two arrays, then a dot product of the two. */
#include <stdio.h>
#include <stdlib.h>

int main(void) {
    int n = 20000;
    double *a = malloc(sizeof(double) * (size_t)n);
    double *b = malloc(sizeof(double) * (size_t)n);
    if (!a || !b) return 1;
    for (int i = 0; i < n; i++) {
        a[i] = (i % 97) * 0.5;
        b[i] = 0.0;
    }
    for (int step = 0; step < 10000; step++) {
        for (int i = 1; i < n - 1; i++) {
            b[i] = 0.25 * a[i - 1] + 0.5 * a[i] + 0.25 * a[i + 1];
        }
        for (int i = 1; i < n - 1; i++) {
            a[i] = 0.25 * b[i - 1] + 0.5 * b[i] + 0.25 * b[i + 1];
        }
    }
    double dot = 0.0;
    for (int i = 0; i < n; i++) {
        dot = dot + a[i] * b[i];
    }
    printf("%lld\n", (long long)(dot * 1000.0));
    free(a);
    free(b);
    return 0;
}
