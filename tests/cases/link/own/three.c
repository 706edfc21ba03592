/* Returns the constant 3 without reading any argument or state. */
int own_three(void) { return 3; }
