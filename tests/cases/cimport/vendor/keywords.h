/* C functions named like words of the language. */
int match(int x);
int export(int x);
double fun(double x);
int plain(int x);
