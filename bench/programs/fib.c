// Recursion: the naive Fibonacci numbers.
#include <stdio.h>

static long fib(int n) {
  if (n < 2) return n;
  return fib(n - 1) + fib(n - 2);
}

int main(void) {
  long total = 0;
  for (int i = 0; i < 3; i++) total = total + fib(35 + i);
  printf("%ld\n", total);
  return 0;
}
