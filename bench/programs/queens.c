// A backtracking search: the N-queens solutions, with the board held in bit masks.
#include <stdio.h>

static long place(int n, int row, int cols, int diag1, int diag2) {
  if (row == n) return 1;
  long count = 0;
  int free = ~(cols | diag1 | diag2) & ((1 << n) - 1);
  while (free != 0) {
    int bit = free & -free;
    free = free ^ bit;
    count = count + place(n, row + 1, cols | bit, (diag1 | bit) << 1, (diag2 | bit) >> 1);
  }
  return count;
}

int main(void) {
  long total = 0;
  for (int n = 4; n < 14; n++) total = total + place(n, 0, 0, 0, 0);
  printf("%ld\n", total);
  return 0;
}
