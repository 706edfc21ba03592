/* Returns the constant 1 without reading any argument or state. */
int own_one(void) { return 1; }
