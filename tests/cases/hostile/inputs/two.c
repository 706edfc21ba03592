/* Returns the constant 2 without reading any argument or state. */
int two(void) { return 2; }
