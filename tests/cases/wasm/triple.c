/* Triples its argument; the product has to fit in an int. */
int triple(int x) { return 3 * x; }
