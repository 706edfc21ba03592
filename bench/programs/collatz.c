// Loops over integers: the longest Collatz chain below a bound.
#include <stdio.h>

static int steps(long n) {
  int count = 0;
  while (n != 1) {
    if (n % 2 == 0) {
      n = n / 2;
    } else {
      n = 3 * n + 1;
    }
    count = count + 1;
  }
  return count;
}

int main(void) {
  int best = 0;
  long best_at = 0;
  long total = 0;
  for (long i = 1; i < 2000000; i++) {
    int s = steps(i);
    total = total + s;
    if (s > best) {
      best = s;
      best_at = i;
    }
  }
  printf("%ld\n", best_at);
  printf("%ld\n", total);
  return 0;
}
