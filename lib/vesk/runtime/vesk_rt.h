/* Shared helpers of the vesk C runtime. Everything here is static inline so
 * that each runtime file still compiles and links on its own: the driver
 * compiles only the files a program calls. */
#ifndef VESK_RT_H
#define VESK_RT_H

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The allocator's size of a block, which lets arrays grow geometrically
 * without a capacity field; the wasm C library provides it too. */
#if defined(__wasm__)
#define VESK_HAVE_USABLE_SIZE 1
#elif defined(__GLIBC__) || defined(__linux__)
#include <malloc.h>
#define VESK_HAVE_USABLE_SIZE 1
#else
#define VESK_HAVE_USABLE_SIZE 0
#endif

#if defined(__GNUC__)
#define VESK_UNUSED __attribute__((unused))
#define VESK_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define VESK_UNUSED
#define VESK_PRINTF(a, b)
#endif

/* A runtime error ends the program: stdout is flushed first so the output
 * printed so far is not lost, then the message goes to stderr. */
VESK_UNUSED VESK_PRINTF(1, 2) static inline _Noreturn void vesk_fatal(const char *fmt, ...) {
    fflush(stdout);
    fputs("vesk: ", stderr);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fputc('\n', stderr);
    exit(1);
}

VESK_UNUSED static inline _Noreturn void vesk_oom(void) {
    fflush(stdout);
    fputs("vesk: out of memory\n", stderr);
    exit(1);
}

VESK_UNUSED static inline void *vesk_xmalloc(size_t n) {
    void *p = malloc(n ? n : 1);
    if (!p) vesk_oom();
    return p;
}

VESK_UNUSED static inline void *vesk_xcalloc(size_t count, size_t size) {
    void *p = calloc(count ? count : 1, size ? size : 1);
    if (!p) vesk_oom();
    return p;
}

VESK_UNUSED static inline void *vesk_xrealloc(void *old, size_t n) {
    void *p = realloc(old, n ? n : 1);
    if (!p) vesk_oom();
    return p;
}

VESK_UNUSED static inline char *vesk_xstrndup(const char *s, size_t n) {
    char *p = (char *)vesk_xmalloc(n + 1);
    memcpy(p, s, n);
    p[n] = '\0';
    return p;
}

VESK_UNUSED static inline char *vesk_xstrdup(const char *s) {
    return vesk_xstrndup(s, strlen(s));
}

/* a * b + c in size_t, ending the program when it does not fit. */
VESK_UNUSED static inline size_t vesk_size_mul_add(size_t a, size_t b, size_t c) {
    if (b != 0 && a > (SIZE_MAX - c) / b) vesk_oom();
    return a * b + c;
}

/* 128-bit integers as new texts: printf has no conversion for them, so the
 * digits are made here, least significant first, by dividing four 32-bit
 * limbs by ten in turn: no 128-bit multiplication or division, which some
 * targets (wasm) have no library routine for. */
VESK_UNUSED static inline char *vesk_u128_text(unsigned __int128 value) {
    uint32_t limb[4] = {(uint32_t)(value >> 96), (uint32_t)(value >> 64), (uint32_t)(value >> 32), (uint32_t)value};
    char buf[48];
    char *p = buf + sizeof buf;
    *--p = '\0';
    do {
        uint64_t rem = 0;
        for (int k = 0; k < 4; k++) {
            uint64_t cur = (rem << 32) | limb[k];
            limb[k] = (uint32_t)(cur / 10);
            rem = cur % 10;
        }
        *--p = (char)('0' + (int)rem);
    } while ((limb[0] | limb[1] | limb[2] | limb[3]) != 0);
    return vesk_xstrdup(p);
}

VESK_UNUSED static inline char *vesk_i128_text(__int128 value) {
    if (value >= 0) return vesk_u128_text((unsigned __int128)value);
    /* The magnitude of the most negative value still fits the unsigned type. */
    char *digits = vesk_u128_text((unsigned __int128)0 - (unsigned __int128)value);
    size_t n = strlen(digits);
    char *out = (char *)vesk_xmalloc(n + 2);
    out[0] = '-';
    memcpy(out + 1, digits, n + 1);
    free(digits);
    return out;
}

/* Arrays: the value points at element 0; the signed 64-bit count sits in the
 * 8 bytes before it, at the start of the malloc block. */
VESK_UNUSED static inline int64_t *vesk_array_header(void *data) {
    return (int64_t *)((char *)data - 8);
}

VESK_UNUSED static inline int64_t vesk_array_count(const void *data) {
    return data ? ((const int64_t *)data)[-1] : 0;
}

/* A new array block of `count` elements of `elem_size` bytes, count stored. */
VESK_UNUSED static inline void *vesk_array_alloc(int64_t count, size_t elem_size) {
    if (count < 0) vesk_fatal("negative array length %lld", (long long)count);
    size_t bytes = vesk_size_mul_add((size_t)count, elem_size, 8);
    int64_t *block = (int64_t *)vesk_xmalloc(bytes);
    block[0] = count;
    return block + 1;
}

/* How many elements the block of `data` has room for. The block's real size
 * comes from the allocator, so blocks made anywhere (exact mallocs of
 * generated code included) need no recorded capacity; without that query the
 * count is all that is known to fit. */
VESK_UNUSED static inline size_t vesk_array_capacity(void *data, size_t elem_size) {
    if (!data) return 0;
#if VESK_HAVE_USABLE_SIZE
    size_t usable = malloc_usable_size(vesk_array_header(data));
    if (elem_size != 0 && usable >= 8) return (usable - 8) / elem_size;
#else
    (void)elem_size;
#endif
    return (size_t)vesk_array_count(data);
}

/* Sets the count of (or creates, for a null array) an array to `count`
 * elements, reallocating only when the block is too small, and then to half
 * as much again: n pushes cost O(n) even under allocators that never round a
 * request up (the sanitizers'). The data pointer may change. */
VESK_UNUSED static inline void *vesk_array_resize(void *data, int64_t count, size_t elem_size) {
    if (count < 0) vesk_fatal("negative array length %lld", (long long)count);
    size_t want = (size_t)count;
    size_t cap = vesk_array_capacity(data, elem_size);
    if (data && want <= cap) {
        vesk_array_header(data)[0] = count;
        return data;
    }
    size_t limit = elem_size ? (SIZE_MAX - 8) / elem_size : SIZE_MAX;
    if (want > limit) vesk_oom();
    size_t grown = cap + cap / 2;
    if (grown > limit || grown < cap) grown = limit;
    if (grown < want) grown = want;
    if (grown < 4) grown = 4;
    size_t bytes = vesk_size_mul_add(grown, elem_size, 8);
    int64_t *block = (int64_t *)vesk_xrealloc(data ? vesk_array_header(data) : NULL, bytes);
    block[0] = count;
    return block + 1;
}

/* A text that grows as pieces are added, NUL-terminated after each piece;
 * starts as {NULL, 0, 0} and is owned by whoever takes `text`. */
typedef struct {
    char *text;
    size_t len, cap;
} vesk_text;

VESK_UNUSED static inline void vesk_text_add(vesk_text *t, const char *s, size_t n) {
    if (t->len + n + 1 > t->cap) {
        size_t cap = t->cap ? t->cap : 32;
        while (t->len + n + 1 > cap) cap = vesk_size_mul_add(cap, 2, 0);
        t->text = (char *)vesk_xrealloc(t->text, cap);
        t->cap = cap;
    }
    memcpy(t->text + t->len, s, n);
    t->len += n;
    t->text[t->len] = '\0';
}

VESK_UNUSED static inline void vesk_text_str(vesk_text *t, const char *s) { vesk_text_add(t, s, strlen(s)); }

/* `s` in double quotes with `"` and `\` escaped, as arrays print strings. */
VESK_UNUSED static inline void vesk_text_quoted(vesk_text *t, const char *s) {
    vesk_text_add(t, "\"", 1);
    for (const char *p = s; *p; p++) {
        if (*p == '"' || *p == '\\') vesk_text_add(t, "\\", 1);
        vesk_text_add(t, p, 1);
    }
    vesk_text_add(t, "\"", 1);
}

/* An enum value with a payload (vesk_enum.c): a variant index and a payload
 * of one of the carried widths. */
enum { PAYLOAD_NONE = 0, PAYLOAD_INT = 1, PAYLOAD_TEXT = 2, PAYLOAD_LONG = 3, PAYLOAD_WIDE = 4, PAYLOAD_DOUBLE = 5,
       PAYLOAD_PTR = 6 };

typedef struct VeskEnum {
    int32_t tag;
    int32_t kind;
    int32_t value;
    char *text;
    int64_t wide_low;
    int64_t wide_high;
    double real;
    void *ptr;
    /* Set for a payload the record holds a reference to (a Json value):
     * given back with the record and taken again by a copy. */
    void *(*retain)(void *);
    void (*release)(void *);
    /* Set for a payload the record owns as a heap struct of its own (a
     * struct, an array, a map...): `retain` clones it for a copy, `box_drop`
     * releases what it holds before the block goes back. */
    void (*box_drop)(void *);
    /* The enum's printed form of a record, when the program asked for one. */
    char *(*to_text)(void *);
} VeskEnum;

/* A record with a pointer payload whose reference it is given: `release`
 * gives it back with the record, `retain` takes another for a copy. */
VESK_UNUSED static inline void *vesk_enum_holding(int32_t tag, void *payload, void *(*retain)(void *),
                                                  void (*release)(void *)) {
    VeskEnum *e = (VeskEnum *)vesk_xcalloc(1, sizeof *e);
    e->tag = tag;
    e->kind = PAYLOAD_PTR;
    e->ptr = payload;
    e->retain = retain;
    e->release = release;
    return e;
}

/* A text answered to an `extern fun` of a std module. The program never
 * frees an external function's answer, so the runtime keeps it in a slot of
 * its own until the same thread's next answer through that slot; the std
 * module copies it at once. */
VESK_UNUSED static inline char *vesk_held(char **slot, char *text) {
    free(*slot);
    *slot = text;
    return text;
}

#endif
