/* Sorting plus recursive queries on int arrays: intervals sorted by their
 * start with a recursive quicksort, an implicit balanced tree over the sorted
 * order holding each subtree's greatest end, and overlap queries answered by
 * a recursive descent that skips the subtrees ending too early. */
#include <stdio.h>
#include <stdlib.h>

/* Draws 400000 intervals from a fixed seed, sorts them, fills max_end and counts the overlaps of
   200000 random queries. The arrays run in parallel, so index i means the same interval in starts
   and ends. The root of a half-open range is its midpoint, which build_max and overlaps must
   compute alike. Sorting has to come first, since max_end is stored by sorted position. */
static int next_rand(long long *state) {
    *state = (*state * 1103515245 + 12345) % 2147483648LL;
    /* The state stays below 2^31, so the result stays below 2^27, or 134217728, enough to cover
       the 100000000 starts. */
    return (int)(*state / 16);
}

static void quicksort(int *starts, int *ends, int lo, int hi) {
    while (hi - lo > 1) {
        int pivot = starts[lo + (hi - lo) / 2];
        int i = lo;
        int j = hi - 1;
        while (i <= j) {
            while (starts[i] < pivot) i++;
            while (starts[j] > pivot) j--;
            if (i <= j) {
                int s = starts[i];
                starts[i] = starts[j];
                starts[j] = s;
                int e = ends[i];
                ends[i] = ends[j];
                ends[j] = e;
                i++;
                j--;
            }
        }
        /* Recursing into the smaller part and looping on the larger keeps the stack depth
           logarithmic. */
        if (j + 1 - lo < hi - i) {
            quicksort(starts, ends, lo, j + 1);
            lo = i;
        } else {
            quicksort(starts, ends, i, hi);
            hi = j + 1;
        }
    }
}

static int build_max(const int *ends, int *max_end, int lo, int hi) {
    /* Every end is zero or more, so -1 for an empty range never wins. */
    if (lo >= hi) return -1;
    int mid = lo + (hi - lo) / 2;
    int m = ends[mid];
    int left = build_max(ends, max_end, lo, mid);
    int right = build_max(ends, max_end, mid + 1, hi);
    if (left > m) m = left;
    if (right > m) m = right;
    max_end[mid] = m;
    return m;
}

static int overlaps(const int *starts, const int *ends, const int *max_end, int lo, int hi, int qa, int qb) {
    if (lo >= hi || max_end[lo + (hi - lo) / 2] < qa) return 0;
    int mid = lo + (hi - lo) / 2;
    int found = overlaps(starts, ends, max_end, lo, mid, qa, qb);
    /* Starts to the right are no smaller, so once this one passes qb the whole right half can be
       skipped. Touching endpoints count as overlap. */
    if (starts[mid] <= qb) {
        if (ends[mid] >= qa) found++;
        found = found + overlaps(starts, ends, max_end, mid + 1, hi, qa, qb);
    }
    return found;
}

int main(void) {
    int n = 400000;
    long long state = 7;
    int *starts = malloc(sizeof(int) * n);
    int *ends = malloc(sizeof(int) * n);
    int *max_end = calloc(n, sizeof(int));
    if (!starts || !ends || !max_end) return 1;
    for (int i = 0; i < n; i++) {
        int s = next_rand(&state) % 100000000;
        starts[i] = s;
        ends[i] = s + next_rand(&state) % 2000;
    }
    quicksort(starts, ends, 0, n);
    long long order = 0;
    for (int i = 1; i < n; i++)
        if (starts[i - 1] > starts[i]) order++;
    build_max(ends, max_end, 0, n);
    long long total = 0;
    for (int q = 0; q < 200000; q++) {
        int a = next_rand(&state) % 100000000;
        total = total + overlaps(starts, ends, max_end, 0, n, a, a + next_rand(&state) % 5000);
    }
    printf("%lld\n", order);
    printf("%lld\n", total);
    free(starts);
    free(ends);
    free(max_end);
    return 0;
}
