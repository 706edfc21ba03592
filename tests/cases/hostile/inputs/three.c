/* Returns the constant 3 without reading any argument or state. */
int three(void) { return 3; }
