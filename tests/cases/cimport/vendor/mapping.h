/* Every row of the C-to-vesk type mapping, and the declarations left out. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>
#include <time.h>

void m_void(void);
bool m_bool(_Bool a);
/* C treats char, signed char and unsigned char as three distinct types. */
char m_char(signed char a, unsigned char b);
int8_t m_int8(uint8_t a);
short m_short(short int a, unsigned short b, int16_t c, uint16_t d);
int m_int(signed a, signed int b, int32_t c);
unsigned m_uint(unsigned int a, uint32_t b);
/* On an LP64 target every type here is signed and 64 bits wide. */
long m_long(long int a, long long b, long long int c, ssize_t d, intptr_t e, int64_t f, ptrdiff_t g);
unsigned long m_ulong(unsigned long int a, unsigned long long b, size_t c, uint64_t d, uintptr_t e);
float m_float(float a);
double m_double(double a);
size_t m_strlen(const char *s);
char *m_fill(char *buf, size_t n);
const char *m_name(int code);
void *m_alloc(size_t n);
void m_free(void *p);
int *m_ints(int *a, const double *b);
FILE *m_open(const char *path, const char *mode);
int m_printf(const char *fmt, ...);
/* Array parameters adjust to pointers, so b is a char * and the 16 is not part of its type. */
int m_array(int a[], char b[16]);
/* Here struct tm is behind a pointer; m_takes_struct passes it by value. */
volatile int m_qualified(const volatile unsigned long x, struct tm *when);

/* Left out, each with its reason. */
long double m_ldouble(long double x);
/* Internal linkage: no other object file can link to it. */
static int m_static(int a) { return a; }
char **m_names(void);
void m_sort(void *base, size_t n, int (*cmp)(const void *, const void *));
struct tm m_struct(void);
int m_takes_struct(struct tm when);
int _m_private(int a);
/* Repeats the first declaration, which C allows because the types match. */
void m_void(void);
