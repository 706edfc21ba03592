/* Doubles its argument; the product has to fit in an int. */
int twice(int x) { return 2 * x; }
