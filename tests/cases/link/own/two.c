/* Returns the constant 2 without reading any argument or state. */
int own_two(void) { return 2; }
