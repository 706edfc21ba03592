/* The C library of a vesk wasm module, which has none of its own: memory,
 * the string functions, formatted output over the host's write, and the
 * program arguments. Only the names the generated code and the runtime files
 * call are here; every size the generated code passes as a 64-bit word is
 * taken as one (see the headers in wasm/). Single-threaded, like the module. */
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vesk_wasm_host.h"

/* ---- memory ------------------------------------------------------------- */

/* Every block sits behind a 16-byte header holding its usable size (a
 * multiple of 16) and, while it is free, the next free block. Freed blocks are
 * reused first fit and split when much larger than asked. */
typedef struct block {
    size_t size;
    struct block *next_free;
    size_t pad[2];
} block;

_Static_assert(sizeof(block) == 16, "the block header keeps payloads 16-byte aligned");

extern unsigned char __heap_base;
static uintptr_t heap_top;
static uintptr_t heap_end;
static block *free_list;

#define PAGE_SIZE 65536u

static int heap_grow(size_t bytes) {
    if (heap_top == 0) {
        heap_top = ((uintptr_t)&__heap_base + 15u) & ~(uintptr_t)15u;
        heap_end = (uintptr_t)__builtin_wasm_memory_size(0) * PAGE_SIZE;
    }
    if (heap_end - heap_top >= bytes) return 1;
    size_t missing = bytes - (heap_end - heap_top);
    size_t pages = (missing + PAGE_SIZE - 1) / PAGE_SIZE;
    if (__builtin_wasm_memory_grow(0, pages) == (size_t)-1) return 0;
    heap_end += pages * PAGE_SIZE;
    return 1;
}

void *malloc(unsigned long long request) {
    if (request > (unsigned long long)(SIZE_MAX - 2 * sizeof(block))) return NULL;
    size_t size = ((size_t)request + 15u) & ~(size_t)15u;
    if (size == 0) size = 16;
    for (block **link = &free_list; *link; link = &(*link)->next_free) {
        block *b = *link;
        if (b->size < size) continue;
        *link = b->next_free;
        if (b->size >= size + sizeof(block) + 64) {
            block *rest = (block *)((unsigned char *)(b + 1) + size);
            rest->size = b->size - size - sizeof(block);
            rest->next_free = free_list;
            free_list = rest;
            b->size = size;
        }
        b->next_free = NULL;
        return b + 1;
    }
    if (!heap_grow(size + sizeof(block))) return NULL;
    block *b = (block *)heap_top;
    heap_top += size + sizeof(block);
    b->size = size;
    b->next_free = NULL;
    return b + 1;
}

void free(void *p) {
    if (!p) return;
    block *b = (block *)p - 1;
    b->next_free = free_list;
    free_list = b;
}

void *calloc(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) return NULL;
    void *p = malloc((unsigned long long)count * size);
    if (p) memset(p, 0, count * size);
    return p;
}

void *realloc(void *old, unsigned long long size) {
    if (!old) return malloc(size);
    block *b = (block *)old - 1;
    if (b->size >= size) return old;
    void *p = malloc(size);
    if (!p) return NULL;
    memcpy(p, old, b->size);
    free(old);
    return p;
}

/* The payload size of a block, at least what was asked: arrays grow into it. */
size_t malloc_usable_size(void *p) {
    return p ? ((block *)p - 1)->size : 0;
}

/* ---- strings ------------------------------------------------------------ */

void *memcpy(void *dst, const void *src, size_t n) {
    unsigned char *d = dst;
    const unsigned char *s = src;
    while (n--) *d++ = *s++;
    return dst;
}

void *memmove(void *dst, const void *src, size_t n) {
    unsigned char *d = dst;
    const unsigned char *s = src;
    if (d < s) {
        while (n--) *d++ = *s++;
    } else {
        while (n--) d[n] = s[n];
    }
    return dst;
}

void *memset(void *dst, int c, size_t n) {
    unsigned char *d = dst;
    while (n--) *d++ = (unsigned char)c;
    return dst;
}

int memcmp(const void *a, const void *b, size_t n) {
    const unsigned char *x = a, *y = b;
    for (size_t i = 0; i < n; i++) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

unsigned long long strlen(const char *s) {
    const char *p = s;
    while (*p) p++;
    return (unsigned long long)(p - s);
}

int strcmp(const char *a, const char *b) {
    while (*a && *a == *b) a++, b++;
    return (unsigned char)*a - (unsigned char)*b;
}

int strncmp(const char *a, const char *b, unsigned long long n) {
    for (; n > 0; n--, a++, b++) {
        if (*a != *b || !*a) return (unsigned char)*a - (unsigned char)*b;
    }
    return 0;
}

char *strcpy(char *dst, const char *src) {
    char *d = dst;
    while ((*d++ = *src++)) {
    }
    return dst;
}

char *strcat(char *dst, const char *src) {
    strcpy(dst + strlen(dst), src);
    return dst;
}

char *strchr(const char *s, int c) {
    for (;; s++) {
        if (*s == (char)c) return (char *)s;
        if (!*s) return NULL;
    }
}

char *strstr(const char *hay, const char *needle) {
    size_t n = strlen(needle);
    if (n == 0) return (char *)hay;
    for (; *hay; hay++) {
        if (*hay == *needle && strncmp(hay, needle, n) == 0) return (char *)hay;
    }
    return NULL;
}

unsigned long long strcspn(const char *s, const char *reject) {
    const char *p = s;
    while (*p && !strchr(reject, *p)) p++;
    return (unsigned long long)(p - s);
}

char *getenv(const char *name) {
    (void)name;
    return NULL;
}

/* ---- streams ------------------------------------------------------------ */

struct vesk_wasm_file {
    int fd;
    size_t used;
    char buf[512];
};

static FILE stdin_file = {0, 0, {0}};
static FILE stdout_file = {1, 0, {0}};
static FILE stderr_file = {2, 0, {0}};
FILE *stdin = &stdin_file;
FILE *stdout = &stdout_file;
FILE *stderr = &stderr_file;

int fflush(FILE *stream) {
    if (!stream) {
        fflush(stdout);
        return fflush(stderr);
    }
    vesk_wasm_write(stream->fd, stream->buf, (uint32_t)stream->used);
    stream->used = 0;
    return 0;
}

/* Standard output is flushed at each line feed, standard error at once. */
static void stream_put(FILE *stream, const char *data, size_t len) {
    for (size_t i = 0; i < len; i++) {
        if (stream->used == sizeof stream->buf) fflush(stream);
        stream->buf[stream->used++] = data[i];
        if (data[i] == '\n' && stream->fd == 1) fflush(stream);
    }
    if (stream->fd == 2) fflush(stream);
}

int fputs(const char *text, FILE *stream) {
    stream_put(stream, text, strlen(text));
    return 1;
}

int puts(const char *text) {
    fputs(text, stdout);
    return fputc('\n', stdout);
}

int fputc(int c, FILE *stream) {
    char ch = (char)c;
    stream_put(stream, &ch, 1);
    return (unsigned char)ch;
}

int putchar(int c) { return fputc(c, stdout); }

size_t fwrite(const void *data, size_t size, size_t count, FILE *stream) {
    if (size != 0 && count > SIZE_MAX / size) return 0;
    stream_put(stream, data, size * count);
    return count;
}

/* One line of standard input, as the C library's fgets gives it. Input is
 * read a byte at a time so nothing past the line is taken from the host. */
char *fgets(char *buf, int size, FILE *stream) {
    if (size <= 0) return NULL;
    int n = 0;
    while (n < size - 1) {
        char c;
        if (vesk_wasm_read(stream->fd, &c, 1) != 1) break;
        buf[n++] = c;
        if (c == '\n') break;
    }
    if (n == 0) return NULL;
    buf[n] = '\0';
    return buf;
}

_Noreturn void exit(int status) {
    fflush(NULL);
    vesk_wasm_exit(status);
}

_Noreturn void abort(void) {
    fflush(NULL);
    vesk_wasm_exit(134);
}

/* ---- formatting --------------------------------------------------------- */

/* Where formatted text goes: a stream, or a buffer of `cap` bytes (of which
 * at most cap - 1 are written, then a NUL). `count` counts every byte. */
typedef struct {
    FILE *stream;
    char *buf;
    size_t cap;
    size_t count;
} sink;

static void sink_put(sink *out, const char *data, size_t len) {
    if (out->stream) {
        stream_put(out->stream, data, len);
    } else if (out->buf && out->count + 1 < out->cap) {
        size_t room = out->cap - 1 - out->count;
        memcpy(out->buf + out->count, data, len < room ? len : room);
    }
    out->count += len;
}

static void sink_pad(sink *out, char c, int n) {
    for (; n > 0; n--) sink_put(out, &c, 1);
}

typedef struct {
    int left, plus, space, alt, zero;
    int width, prec;  /* prec < 0: none given */
} spec;

/* Writes a converted field: sign or prefix, zeros for precision, the digits,
 * padded to the width. */
static void put_field(sink *out, const spec *s, const char *prefix, const char *body, size_t len) {
    size_t plen = strlen(prefix);
    int pad = s->width - (int)(plen + len);
    if (!s->left && !s->zero) sink_pad(out, ' ', pad);
    sink_put(out, prefix, plen);
    if (!s->left && s->zero) sink_pad(out, '0', pad);
    sink_put(out, body, len);
    if (s->left) sink_pad(out, ' ', pad);
}

static size_t utoa(unsigned long long v, unsigned base, int upper, char *end) {
    const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char *p = end;
    do {
        *--p = digits[v % base];
        v /= base;
    } while (v);
    return (size_t)(end - p);
}

static void put_integer(sink *out, spec s, unsigned long long magnitude, int negative, unsigned base, int upper,
                        const char *alt_prefix) {
    char digits[72];
    char *end = digits + sizeof digits;
    size_t len = utoa(magnitude, base, upper, end);
    if (s.prec == 0 && magnitude == 0) len = 0;
    char body[160];
    size_t zeros = s.prec > (int)len ? (size_t)s.prec - len : 0;
    if (zeros > sizeof body - 72) zeros = sizeof body - 72;
    memset(body, '0', zeros);
    memcpy(body + zeros, end - len, len);
    const char *prefix = negative ? "-" : s.plus ? "+" : s.space ? " " : "";
    if (s.alt && magnitude != 0 && alt_prefix) prefix = alt_prefix;
    if (s.prec >= 0) s.zero = 0;
    put_field(out, &s, prefix, body, zeros + len);
}

/* The digits of v >= 0 with `prec` decimals (at most 17), rounded to nearest. */
static size_t fixed_digits(double v, int prec, char *buf, size_t cap) {
    double scale = 1.0;
    for (int i = 0; i < prec; i++) scale *= 10.0;
    size_t n = 0;
    if (v * scale < 1.8e19) {
        unsigned long long all = (unsigned long long)(v * scale + 0.5);
        unsigned long long whole = all / (unsigned long long)scale;
        unsigned long long frac = all % (unsigned long long)scale;
        char tmp[24];
        size_t len = utoa(whole, 10, 0, tmp + sizeof tmp);
        memcpy(buf, tmp + sizeof tmp - len, len);
        n = len;
        if (prec > 0) {
            buf[n++] = '.';
            for (int i = prec - 1; i >= 0; i--) {
                buf[n + (size_t)i] = (char)('0' + frac % 10);
                frac /= 10;
            }
            n += (size_t)prec;
        }
        return n;
    }
    /* Too large for a 64-bit word: the leading digits from the exponent
     * form, zeros for the rest (a double holds about 17 digits anyway). */
    int exp10 = 0;
    double m = v;
    while (m >= 10.0) m /= 10.0, exp10++;
    for (int i = 0; i <= exp10 && n + 1 < cap; i++) {
        int d = i < 17 ? (int)m : 0;
        if (d > 9) d = 9;
        buf[n++] = (char)('0' + d);
        m = (m - d) * 10.0;
    }
    if (prec > 0 && n + 1 + (size_t)prec < cap) {
        buf[n++] = '.';
        memset(buf + n, '0', (size_t)prec);
        n += (size_t)prec;
    }
    return n;
}

/* 10^e, exact while it fits a double's 53 bits (up to 10^22). */
static double pow10i(int e) {
    double r = 1.0;
    for (; e > 0; e--) r *= 10.0;
    for (; e < 0; e++) r /= 10.0;
    return r;
}

/* v > 0 as m * 10^exp with 1 <= m < 10, m from one division. */
static double normalise(double v, int *exp10) {
    int e = 0;
    while (v >= pow10i(e + 1)) e++;
    while (v < pow10i(e)) e--;
    *exp10 = e;
    return e >= 0 ? v / pow10i(e) : v * pow10i(-e);
}

static size_t exp_digits(double v, int prec, int upper, char *buf, size_t cap) {
    int e = 0;
    double m = v == 0.0 ? 0.0 : normalise(v, &e);
    size_t n = fixed_digits(m, prec, buf, cap);
    if (buf[0] == '1' && buf[1] == '0' && v != 0.0 && m >= 9.0) {
        /* Rounding carried into a new digit: 9.99... became 10.0. */
        m /= 10.0;
        e++;
        n = fixed_digits(m, prec, buf, cap);
    }
    buf[n++] = upper ? 'E' : 'e';
    buf[n++] = e < 0 ? '-' : '+';
    unsigned ae = (unsigned)(e < 0 ? -e : e);
    if (ae < 10) buf[n++] = '0';
    char tmp[8];
    size_t len = utoa(ae, 10, 0, tmp + sizeof tmp);
    memcpy(buf + n, tmp + sizeof tmp - len, len);
    return n + len;
}

static size_t strip_zeros(char *buf, size_t n) {
    size_t dot = n, exp = n;
    for (size_t i = 0; i < n; i++) {
        if (buf[i] == '.') dot = i;
        if (buf[i] == 'e' || buf[i] == 'E') exp = i;
    }
    if (dot == n) return n;
    size_t end = exp;
    while (end > dot + 1 && buf[end - 1] == '0') end--;
    if (end == dot + 1) end = dot;
    memmove(buf + end, buf + exp, n - exp);
    return end + (n - exp);
}

static void put_float(sink *out, spec s, double v, char conv) {
    int upper = conv == 'F' || conv == 'E' || conv == 'G';
    int negative = __builtin_signbit(v) != 0;
    if (negative) v = -v;
    const char *prefix = negative ? "-" : s.plus ? "+" : s.space ? " " : "";
    if (v != v || v == __builtin_inf()) {
        s.zero = 0;
        const char *word = v != v ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        put_field(out, &s, prefix, word, 3);
        return;
    }
    int prec = s.prec < 0 ? 6 : s.prec;
    if (prec > 40) prec = 40;
    char buf[400];
    size_t n;
    char lower = (char)(conv | 0x20);
    if (lower == 'f') {
        n = fixed_digits(v, prec > 17 ? 17 : prec, buf, sizeof buf);
        if (prec > 17) {
            memset(buf + n, '0', (size_t)(prec - 17));
            n += (size_t)(prec - 17);
        }
    } else if (lower == 'e') {
        n = exp_digits(v, prec > 17 ? 17 : prec, upper, buf, sizeof buf);
    } else {
        int p = prec == 0 ? 1 : prec;
        if (p > 17) p = 17;
        /* The exponent %e would show: that of v, one more when rounding
         * to p digits carries into a new one. */
        int e = 0;
        if (v != 0.0) {
            normalise(v, &e);
            if (v >= pow10i(e + 1) - 0.5 * pow10i(e + 1 - p)) e++;
        }
        if (p > e && e >= -4) {
            n = fixed_digits(v, p - 1 - e, buf, sizeof buf);
        } else {
            n = exp_digits(v, p - 1, upper, buf, sizeof buf);
        }
        if (!s.alt) n = strip_zeros(buf, n);
    }
    put_field(out, &s, prefix, buf, n);
}

static int format(sink *out, const char *fmt, va_list ap) {
    for (const char *p = fmt; *p; p++) {
        if (*p != '%') {
            const char *run = p;
            while (p[1] && p[1] != '%') p++;
            sink_put(out, run, (size_t)(p - run + 1));
            continue;
        }
        p++;
        spec s = {0, 0, 0, 0, 0, 0, -1};
        for (;; p++) {
            if (*p == '-') s.left = 1;
            else if (*p == '+') s.plus = 1;
            else if (*p == ' ') s.space = 1;
            else if (*p == '#') s.alt = 1;
            else if (*p == '0') s.zero = 1;
            else break;
        }
        if (*p == '*') {
            s.width = va_arg(ap, int);
            if (s.width < 0) s.left = 1, s.width = -s.width;
            p++;
        } else {
            while (*p >= '0' && *p <= '9') s.width = s.width * 10 + (*p++ - '0');
        }
        if (*p == '.') {
            p++;
            s.prec = 0;
            if (*p == '*') {
                s.prec = va_arg(ap, int);
                p++;
            } else {
                while (*p >= '0' && *p <= '9') s.prec = s.prec * 10 + (*p++ - '0');
            }
        }
        if (s.left) s.zero = 0;
        int longs = 0; /* 0 int, 1 long, 2 long long, 3 size_t-like */
        if (*p == 'h') {
            p++;
            if (*p == 'h') p++;
        } else if (*p == 'l') {
            p++;
            longs = 1;
            if (*p == 'l') p++, longs = 2;
        } else if (*p == 'z' || *p == 't') {
            p++;
            longs = 3;
        } else if (*p == 'j' || *p == 'L') {
            p++;
            longs = 2;
        }
        switch (*p) {
            case 'd':
            case 'i': {
                long long v = longs == 2 ? va_arg(ap, long long)
                              : longs == 1 ? va_arg(ap, long)
                              : longs == 3 ? (long long)va_arg(ap, ptrdiff_t)
                                           : va_arg(ap, int);
                unsigned long long mag = v < 0 ? 0ULL - (unsigned long long)v : (unsigned long long)v;
                put_integer(out, s, mag, v < 0, 10, 0, NULL);
                break;
            }
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                unsigned long long v = longs == 2 ? va_arg(ap, unsigned long long)
                                       : longs == 1 ? va_arg(ap, unsigned long)
                                       : longs == 3 ? va_arg(ap, size_t)
                                                    : va_arg(ap, unsigned);
                s.plus = s.space = 0;
                unsigned base = *p == 'o' ? 8 : *p == 'u' ? 10 : 16;
                put_integer(out, s, v, 0, base, *p == 'X', *p == 'x' ? "0x" : *p == 'X' ? "0X" : *p == 'o' ? "0" : NULL);
                break;
            }
            case 'p': {
                uintptr_t v = (uintptr_t)va_arg(ap, void *);
                s.alt = 1;
                put_integer(out, s, v, 0, 16, 0, "0x");
                break;
            }
            case 'c': {
                char c = (char)va_arg(ap, int);
                s.zero = 0;
                put_field(out, &s, "", &c, 1);
                break;
            }
            case 's': {
                const char *text = va_arg(ap, const char *);
                if (!text) text = "(null)";
                size_t len = 0;
                while (text[len] && (s.prec < 0 || len < (size_t)s.prec)) len++;
                s.zero = 0;
                put_field(out, &s, "", text, len);
                break;
            }
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G': put_float(out, s, va_arg(ap, double), *p); break;
            case '%': sink_put(out, "%", 1); break;
            case '\0': p--; break;
            default: sink_put(out, p - 1, 2); break;
        }
    }
    if (out->buf && out->cap > 0) out->buf[out->count < out->cap ? out->count : out->cap - 1] = '\0';
    return out->count > INT32_MAX ? -1 : (int)out->count;
}

int vfprintf(FILE *stream, const char *fmt, va_list ap) {
    sink out = {stream, NULL, 0, 0};
    return format(&out, fmt, ap);
}

int fprintf(FILE *stream, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vfprintf(stream, fmt, ap);
    va_end(ap);
    return n;
}

int printf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vfprintf(stdout, fmt, ap);
    va_end(ap);
    return n;
}

int vsnprintf(char *buf, size_t size, const char *fmt, va_list ap) {
    sink out = {NULL, buf, size, 0};
    return format(&out, fmt, ap);
}

int snprintf(char *buf, unsigned long long size, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, size > SIZE_MAX ? SIZE_MAX : (size_t)size, fmt, ap);
    va_end(ap);
    return n;
}

/* ---- the program -------------------------------------------------------- */

static int32_t program_argc;
static char **program_argv;

void __vesk_set_args(int32_t argc, char **argv) {
    program_argc = argc > 0 && argv ? argc : 0;
    program_argv = argv;
}

int64_t __vesk_arg_count(void) { return program_argc; }

static char *copy_text(const char *s) {
    size_t n = strlen(s);
    char *p = malloc(n + 1);
    if (!p) {
        fputs("vesk: out of memory\n", stderr);
        exit(1);
    }
    memcpy(p, s, n + 1);
    return p;
}

char *__vesk_arg_at(int64_t index) {
    if (index < 0 || index >= program_argc || !program_argv[index]) return copy_text("");
    return copy_text(program_argv[index]);
}

void __vesk_exit(int64_t code) { exit((int)code); }

/* The host calls this to run the program: main, then the end of the program
 * with its status, so buffered output is written and the host learns it. */
/* Named by its symbol: for wasm, a C main with parameters is renamed. */
int vesk_program_main(int argc, char **argv) __asm__("main");
/* The module has no entry, so nothing else runs its constructors: module
 * variables with computed initial values are set there. The linker makes
 * this function; naming it here also keeps it from wrapping exports in
 * further calls of it. */
void __wasm_call_ctors(void);
void vesk_start(void) {
    __wasm_call_ctors();
    exit(vesk_program_main(0, NULL));
}
