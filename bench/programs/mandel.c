// A floating-point kernel: escape times over a grid of the Mandelbrot set.
#include <stdio.h>

// Sums, over 1200 by 1200 points, the steps each takes to get beyond distance 2 from the origin,
// capped at 200.
static int escape(double cr, double ci, int limit) {
  double zr = 0.0, zi = 0.0;
  int n = 0;
  while (n < limit) {
    double zr2 = zr * zr;
    double zi2 = zi * zi;
    if (zr2 + zi2 > 4.0) return n;
    // zi must change first, as it needs the old zr.
    zi = 2.0 * zr * zi + ci;
    zr = zr2 - zi2 + cr;
    n = n + 1;
  }
  return limit;
}

int main(void) {
  long total = 0;
  int size = 1200;
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      double cr = -2.0 + 3.0 * x / size;
      double ci = -1.5 + 3.0 * y / size;
      total = total + escape(cr, ci, 200);
    }
  }
  printf("%ld\n", total);
  return 0;
}
