/* A naive matrix multiply on flat double arrays, in i-k-j order, the result
 * passed by pointer and filled in place. */
#include <stdio.h>
#include <stdlib.h>

static void multiply(const double *a, const double *b, double *c, int n) {
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < n; k++) {
            double aik = a[i * n + k];
            for (int j = 0; j < n; j++) {
                c[i * n + j] = c[i * n + j] + aik * b[k * n + j];
            }
        }
    }
}

int main(void) {
    int n = 500;
    size_t count = (size_t)n * (size_t)n;
    double *a = malloc(sizeof(double) * count);
    double *b = malloc(sizeof(double) * count);
    double *c = malloc(sizeof(double) * count);
    if (!a || !b || !c) return 1;
    for (int i = 0; i < n * n; i++) {
        a[i] = (i % 13) * 0.25;
        b[i] = (i % 7) * 0.5 - 1.0;
        c[i] = 0.0;
    }
    multiply(a, b, c, n);
    double sum = 0.0;
    for (int i = 0; i < n * n; i++) {
        sum = sum + c[i] * ((i % 5) + 1);
    }
    printf("%lld\n", (long long)(sum * 1000.0));
    free(a);
    free(b);
    free(c);
    return 0;
}
