/* Arrays: a pointer to element 0, the signed 64-bit count in the 8 bytes
 * before it, one malloc block. The functions that grow an array return the
 * new data pointer, which replaces the old one. A null array reads as empty. */
#include "vesk_rt.h"

void __vesk_gen_free(void *ptr);

void *__vesk_array_new_ptr(void) {
    return vesk_array_alloc(0, sizeof(char *));
}

/* The array keeps its own copy of the pushed string. */
void *__vesk_array_push_ptr(void *data, const char *value) {
    int64_t n = vesk_array_count(data);
    char *copy = value ? vesk_xstrdup(value) : NULL;
    char **grown = (char **)vesk_array_resize(data, n + 1, sizeof(char *));
    grown[n] = copy;
    return grown;
}

/* Appends a pointer the array takes over (a struct copy or a closure). */
void *__vesk_array_push_raw(void *data, void *value) {
    int64_t n = vesk_array_count(data);
    void **grown = (void **)vesk_array_resize(data, n + 1, sizeof(void *));
    grown[n] = value;
    return grown;
}

int32_t *__vesk_array_push_i32(int32_t *data, int32_t value) {
    int64_t n = vesk_array_count(data);
    int32_t *grown = (int32_t *)vesk_array_resize(data, n + 1, sizeof(int32_t));
    grown[n] = value;
    return grown;
}

int32_t __vesk_array_pop_i32(int32_t *data) {
    int64_t n = vesk_array_count(data);
    if (n <= 0) vesk_fatal("pop on an empty array");
    vesk_array_header(data)[0] = n - 1;
    return data[n - 1];
}

/* The removed string now belongs to the caller. */
char *__vesk_array_pop_ptr(void *data) {
    int64_t n = vesk_array_count(data);
    if (n <= 0) vesk_fatal("pop on an empty array");
    vesk_array_header(data)[0] = n - 1;
    return ((char **)data)[n - 1];
}

void *__vesk_array_dup_data(void *data, int64_t elem_size) {
    if (!data) return NULL;
    if (elem_size < 0) vesk_fatal("negative array element size %lld", (long long)elem_size);
    int64_t n = vesk_array_count(data);
    void *copy = vesk_array_alloc(n, (size_t)elem_size);
    if (n > 0) memcpy(copy, data, (size_t)n * (size_t)elem_size);
    return copy;
}

void *__vesk_array_dup_ptr(void *data) {
    if (!data) return NULL;
    int64_t n = vesk_array_count(data);
    char **src = (char **)data;
    char **copy = (char **)vesk_array_alloc(n, sizeof(char *));
    for (int64_t i = 0; i < n; i++) copy[i] = src[i] ? vesk_xstrdup(src[i]) : NULL;
    return copy;
}

typedef void *(*vesk_clone_fn)(void *);
typedef void (*vesk_drop_fn)(void *);

/* Elements are pointers to heap structs; each is cloned by the struct's
 * generated clone function. */
void *__vesk_array_dup_structs(void *data, void *clone) {
    if (!data) return NULL;
    int64_t n = vesk_array_count(data);
    void **src = (void **)data;
    void **copy = (void **)vesk_array_alloc(n, sizeof(void *));
    vesk_clone_fn clone_fn;
    memcpy(&clone_fn, &clone, sizeof clone_fn); /* function address passed as ptr */
    for (int64_t i = 0; i < n; i++) copy[i] = src[i] && clone_fn ? clone_fn(src[i]) : src[i];
    return copy;
}

void __vesk_array_free_data(void *data) {
    if (data) free(vesk_array_header(data));
}

void __vesk_array_free_ptr(void *data) {
    if (!data) return;
    int64_t n = vesk_array_count(data);
    char **items = (char **)data;
    for (int64_t i = 0; i < n; i++) free(items[i]);
    free(vesk_array_header(data));
}

/* Each struct's fields are released by its drop function, then the struct. */
void __vesk_array_free_structs(void *data, void *drop) {
    if (!data) return;
    int64_t n = vesk_array_count(data);
    void **items = (void **)data;
    vesk_drop_fn drop_fn;
    memcpy(&drop_fn, &drop, sizeof drop_fn); /* function address passed as ptr */
    for (int64_t i = 0; i < n; i++) {
        if (!items[i]) continue;
        if (drop_fn) drop_fn(items[i]);
        __vesk_gen_free(items[i]);
    }
    free(vesk_array_header(data));
}

/* An array of arrays of scalars. */
void __vesk_array_free_nested(void *data) {
    if (!data) return;
    int64_t n = vesk_array_count(data);
    void **items = (void **)data;
    for (int64_t i = 0; i < n; i++) __vesk_array_free_data(items[i]);
    free(vesk_array_header(data));
}

/* An array of arrays of strings. */
void __vesk_array_free_nested_ptr(void *data) {
    if (!data) return;
    int64_t n = vesk_array_count(data);
    void **items = (void **)data;
    for (int64_t i = 0; i < n; i++) __vesk_array_free_ptr(items[i]);
    free(vesk_array_header(data));
}

_Noreturn void __vesk_bounds_fail(int64_t index, int64_t count, const char *function) {
    vesk_fatal("index %lld out of bounds for an array of length %lld in function '%s'",
               (long long)index, (long long)count, function ? function : "?");
}

char *__vesk_str_dup(const char *s) {
    return s ? vesk_xstrdup(s) : NULL;
}

/* Length of the UTF-8 sequence that starts at s (1 for a stray byte). */
static size_t utf8_step(const char *s) {
    size_t n = 1;
    while (s[n] != '\0' && ((unsigned char)s[n] & 0xC0) == 0x80 && n < 4) n++;
    return n;
}

/* Splits at every occurrence of sep; an empty separator splits into
 * characters. An empty text gives one empty piece. */
void *__vesk_str_split(const char *s, const char *sep) {
    char **parts = (char **)__vesk_array_new_ptr();
    int64_t n = 0;
    if (!s) return parts;
    if (!sep || sep[0] == '\0') {
        for (const char *p = s; *p != '\0';) {
            size_t step = utf8_step(p);
            parts = (char **)vesk_array_resize(parts, n + 1, sizeof(char *));
            parts[n++] = vesk_xstrndup(p, step);
            p += step;
        }
        return parts;
    }
    size_t sep_len = strlen(sep);
    const char *start = s;
    for (;;) {
        const char *hit = strstr(start, sep);
        size_t len = hit ? (size_t)(hit - start) : strlen(start);
        parts = (char **)vesk_array_resize(parts, n + 1, sizeof(char *));
        parts[n++] = vesk_xstrndup(start, len);
        if (!hit) break;
        start = hit + sep_len;
    }
    return parts;
}
