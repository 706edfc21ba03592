// Integer loops and calls: counting primes by trial division.
#include <stdbool.h>
#include <stdio.h>

static bool is_prime(int n) {
  if (n < 2) return false;
  for (int d = 2; d * d <= n; d++) {
    if (n % d == 0) return false;
  }
  return true;
}

int main(void) {
  int count = 0;
  long sum = 0;
  for (int i = 0; i < 3000000; i++) {
    if (is_prime(i)) {
      count = count + 1;
      sum = sum + i;
    }
  }
  printf("%d\n", count);
  printf("%ld\n", sum);
  return 0;
}
