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

/* Arrays of handles (tasks, channels, maps, Json values...): each element
 * slot is laid out as the one-field box struct of its type, whose generated
 * drop and copy functions release and copy it in place. */
void __vesk_array_free_boxed(void *data, void *drop) {
    if (!data) return;
    vesk_drop_fn drop_fn;
    memcpy(&drop_fn, &drop, sizeof drop_fn);
    int64_t n = vesk_array_count(data);
    void **items = (void **)data;
    for (int64_t i = 0; drop_fn && i < n; i++) {
        if (items[i]) drop_fn(&items[i]);
    }
    free(vesk_array_header(data));
}

void *__vesk_array_dup_boxed(void *data, void *copy) {
    if (!data) return NULL;
    void (*copy_fn)(void *, void *) = NULL;
    memcpy(&copy_fn, &copy, sizeof copy_fn);
    if (!copy_fn) vesk_fatal("copy of an array without a copy function");
    int64_t n = vesk_array_count(data);
    void **src = (void **)data;
    void **out = (void **)vesk_array_alloc(n, sizeof(void *));
    for (int64_t i = 0; i < n; i++) {
        out[i] = NULL;
        copy_fn(&out[i], &src[i]);
    }
    return out;
}

/* An array of arrays of structs: each row is copied with its structs, by the
 * struct's clone function. */
void *__vesk_array_dup_rows(void *data, void *clone) {
    if (!data) return NULL;
    int64_t n = vesk_array_count(data);
    void **src = (void **)data;
    void **copy = (void **)vesk_array_alloc(n, sizeof(void *));
    for (int64_t i = 0; i < n; i++) copy[i] = __vesk_array_dup_structs(src[i], clone);
    return copy;
}

/* Each row is released with its structs, then the outer block. */
void __vesk_array_free_rows(void *data, void *drop) {
    if (!data) return;
    int64_t n = vesk_array_count(data);
    void **items = (void **)data;
    for (int64_t i = 0; i < n; i++) __vesk_array_free_structs(items[i], drop);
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

/* Defined by the thread runtime, when the program links it. */
extern int vesk_threads_begun(void) __attribute__((weak));

/* The text a string module variable held before a new one replaced it.
   Once a thread may have started, another thread can still be reading it
   (the window between loading the variable and copying it), so it is kept. */
void __vesk_global_str_release(char *old) {
    if (vesk_threads_begun && vesk_threads_begun()) return;
    free(old);
}

/* Room for a formatted text of `len` bytes and its terminator, the length
   snprintf measured; a negative length means the text would not fit an int. */
char *__vesk_text_buffer(int32_t len) {
    if (len < 0) vesk_fatal("formatted text longer than %d bytes", INT32_MAX);
    return vesk_xmalloc((size_t)len + 1);
}

/* An interpolated text: formatted once into a buffer on the stack and copied
 * to a heap block of its exact size; only a text too long for that buffer is
 * formatted a second time, straight into its block, so none is ever cut. */
char *__vesk_interp(const char *fmt, ...) {
    char small[256];
    va_list args, again;
    va_start(args, fmt);
    va_copy(again, args);
    int len = vsnprintf(small, sizeof small, fmt, args);
    va_end(args);
    if (len < 0) {
        va_end(again);
        vesk_fatal("formatted text longer than %d bytes", INT32_MAX);
    }
    char *text = vesk_xmalloc((size_t)len + 1);
    if ((size_t)len < sizeof small) {
        memcpy(text, small, (size_t)len + 1);
    } else {
        vsnprintf(text, (size_t)len + 1, fmt, again);
    }
    va_end(again);
    return text;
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

/* Push and pop at each scalar width. Bools travel as one byte (0 or 1). */
#define VESK_ARRAY_WIDTH(suffix, type)                                           \
    type *__vesk_array_push_##suffix(type *data, type value) {                   \
        int64_t n = vesk_array_count(data);                                      \
        type *grown = (type *)vesk_array_resize(data, n + 1, sizeof(type));      \
        grown[n] = value;                                                        \
        return grown;                                                            \
    }                                                                            \
    type __vesk_array_pop_##suffix(type *data) {                                 \
        int64_t n = vesk_array_count(data);                                      \
        if (n <= 0) vesk_fatal("pop on an empty array");                         \
        vesk_array_header(data)[0] = n - 1;                                      \
        return data[n - 1];                                                      \
    }

VESK_ARRAY_WIDTH(i8, int8_t)
VESK_ARRAY_WIDTH(i16, int16_t)
VESK_ARRAY_WIDTH(i64, int64_t)
VESK_ARRAY_WIDTH(f32, float)
VESK_ARRAY_WIDTH(f64, double)

/* 128-bit elements start 8 bytes past the block's 16-byte boundary (after the
 * count), short of their own alignment: they are copied bytewise. Unsigned
 * ones travel with the same bits. */
void *__vesk_array_push_w128(void *data, __int128 value) {
    int64_t n = vesk_array_count(data);
    char *grown = (char *)vesk_array_resize(data, n + 1, sizeof value);
    memcpy(grown + (size_t)n * sizeof value, &value, sizeof value);
    return grown;
}

__int128 __vesk_array_pop_w128(void *data) {
    int64_t n = vesk_array_count(data);
    if (n <= 0) vesk_fatal("pop on an empty array");
    vesk_array_header(data)[0] = n - 1;
    __int128 value;
    memcpy(&value, (char *)data + (size_t)(n - 1) * sizeof value, sizeof value);
    return value;
}

/* Element kinds of __vesk_array_to_s, as the lowering passes them. */
enum {
    VESK_ELEM_I32 = 0, VESK_ELEM_I64 = 1, VESK_ELEM_F64 = 2, VESK_ELEM_BOOL = 3, VESK_ELEM_STR = 4,
    VESK_ELEM_I8 = 5, VESK_ELEM_U8 = 6, VESK_ELEM_I16 = 7, VESK_ELEM_U16 = 8, VESK_ELEM_U32 = 9,
    VESK_ELEM_U64 = 10, VESK_ELEM_F32 = 11, VESK_ELEM_I128 = 12, VESK_ELEM_U128 = 13
};

static size_t elem_size_of(int32_t kind) {
    switch (kind) {
        case VESK_ELEM_BOOL: case VESK_ELEM_I8: case VESK_ELEM_U8: return 1;
        case VESK_ELEM_I16: case VESK_ELEM_U16: return 2;
        case VESK_ELEM_I32: case VESK_ELEM_U32: case VESK_ELEM_F32: return 4;
        case VESK_ELEM_I128: case VESK_ELEM_U128: return 16;
        default: return 8;
    }
}

static void text_elem(vesk_text *t, const char *at, int32_t kind) {
    char buf[64];
    switch (kind) {
        case VESK_ELEM_I32: { int32_t v; memcpy(&v, at, sizeof v); snprintf(buf, sizeof buf, "%d", (int)v); break; }
        case VESK_ELEM_I64: { int64_t v; memcpy(&v, at, sizeof v); snprintf(buf, sizeof buf, "%lld", (long long)v); break; }
        case VESK_ELEM_F64: { double v; memcpy(&v, at, sizeof v); snprintf(buf, sizeof buf, "%g", v); break; }
        case VESK_ELEM_F32: { float v; memcpy(&v, at, sizeof v); snprintf(buf, sizeof buf, "%g", (double)v); break; }
        case VESK_ELEM_BOOL: snprintf(buf, sizeof buf, "%s", *at ? "true" : "false"); break;
        case VESK_ELEM_I8: snprintf(buf, sizeof buf, "%d", (int)*(const int8_t *)at); break;
        case VESK_ELEM_U8: snprintf(buf, sizeof buf, "%u", (unsigned)*(const uint8_t *)at); break;
        case VESK_ELEM_I16: { int16_t v; memcpy(&v, at, sizeof v); snprintf(buf, sizeof buf, "%d", (int)v); break; }
        case VESK_ELEM_U16: { uint16_t v; memcpy(&v, at, sizeof v); snprintf(buf, sizeof buf, "%u", (unsigned)v); break; }
        case VESK_ELEM_U32: { uint32_t v; memcpy(&v, at, sizeof v); snprintf(buf, sizeof buf, "%u", (unsigned)v); break; }
        case VESK_ELEM_U64: { uint64_t v; memcpy(&v, at, sizeof v); snprintf(buf, sizeof buf, "%llu", (unsigned long long)v); break; }
        case VESK_ELEM_STR: {
            const char *s;
            memcpy(&s, at, sizeof s);
            if (!s) {
                vesk_text_str(t, "null");
                return;
            }
            vesk_text_quoted(t, s);
            return;
        }
        case VESK_ELEM_I128:
        case VESK_ELEM_U128: {
            unsigned __int128 v;
            memcpy(&v, at, sizeof v);
            char *digits = kind == VESK_ELEM_I128 ? vesk_i128_text((__int128)v) : vesk_u128_text(v);
            vesk_text_str(t, digits);
            free(digits);
            return;
        }
        default: vesk_fatal("unknown array element kind %d", (int)kind);
    }
    vesk_text_str(t, buf);
}

static void text_array(vesk_text *t, const void *data, int32_t kind, int32_t depth) {
    if (!data) {
        vesk_text_str(t, "null");
        return;
    }
    int64_t n = vesk_array_count(data);
    size_t size = depth > 0 ? sizeof(void *) : elem_size_of(kind);
    vesk_text_add(t, "[", 1);
    for (int64_t i = 0; i < n; i++) {
        if (i > 0) vesk_text_add(t, ", ", 2);
        const char *at = (const char *)data + (size_t)i * size;
        if (depth > 0) {
            const void *inner;
            memcpy(&inner, at, sizeof inner);
            text_array(t, inner, kind, depth - 1);
        } else {
            text_elem(t, at, kind);
        }
    }
    vesk_text_add(t, "]", 1);
}

/* The printed form of an array: "[1, 2, 3]", strings quoted with `"` and `\`
 * escaped, nested arrays bracketed in turn, a null array "null". depth counts
 * the array levels below the outer one. The caller owns the text. */
char *__vesk_array_to_s(void *data, int32_t kind, int32_t depth) {
    vesk_text t = {NULL, 0, 0};
    text_array(&t, data, kind, depth);
    return t.text;
}

/* An optional struct reference a closure keeps: a heap copy made with
 * `clone` (a function address passed as a pointer), or null for null. */
void *__vesk_opt_clone(void *value, void *clone) {
    if (!value) return NULL;
    vesk_clone_fn clone_fn;
    memcpy(&clone_fn, &clone, sizeof clone_fn);
    if (!clone_fn) vesk_fatal("copy of a struct without a copy function");
    return clone_fn(value);
}

/* Releases such a copy: its fields with `drop`, then the block; null is nothing. */
void __vesk_opt_release(void *value, void *drop) {
    if (!value) return;
    vesk_drop_fn drop_fn;
    memcpy(&drop_fn, &drop, sizeof drop_fn);
    if (drop_fn) drop_fn(value);
    __vesk_gen_free(value);
}

/* ---- struct text and struct order ---- */

typedef char *(*vesk_text_fn)(void *);
typedef int32_t (*vesk_cmp_fn)(void *, void *);

/* `s` as a struct's printed form shows a string field: quoted, or null. */
char *__vesk_str_quote(const char *s) {
    if (!s) return vesk_xstrdup("null");
    vesk_text t = {NULL, 0, 0};
    vesk_text_quoted(&t, s);
    return t.text;
}

/* An array in its printed form, each element through `text` (a function
 * address passed as a pointer) whose owned result is released here; `text`
 * is given the element's address, or with `boxed` the pointer stored there. */
static char *text_each(void *data, size_t elem_size, int boxed, void *text, const char *what) {
    if (!data) return vesk_xstrdup("null");
    vesk_text_fn text_fn;
    memcpy(&text_fn, &text, sizeof text_fn);
    if (!text_fn) vesk_fatal(what);
    vesk_text t = {NULL, 0, 0};
    vesk_text_add(&t, "[", 1);
    int64_t n = vesk_array_count(data);
    for (int64_t i = 0; i < n; i++) {
        if (i > 0) vesk_text_add(&t, ", ", 2);
        char *at = (char *)data + (size_t)i * elem_size;
        char *one = text_fn(boxed ? *(void **)at : at);
        vesk_text_str(&t, one ? one : "null");
        free(one);
    }
    vesk_text_add(&t, "]", 1);
    return t.text;
}

/* An array of structs (element pointers) in its printed form. */
char *__vesk_struct_array_to_s(void *data, void *text) {
    return text_each(data, sizeof(void *), 1, text, "printing a struct without a text function");
}

/* A struct reference that may be null in its printed form: "null", or the
 * struct through `text`. */
char *__vesk_struct_or_null_to_s(void *value, void *text) {
    if (!value) return vesk_xstrdup("null");
    vesk_text_fn text_fn;
    memcpy(&text_fn, &text, sizeof text_fn);
    if (!text_fn) vesk_fatal("printing a struct without a text function");
    return text_fn(value);
}

/* An array of elements of `elem_size` bytes in its printed form, each
 * element through `text` given the element's address. */
char *__vesk_array_with_to_s(void *data, int64_t elem_size, void *text) {
    return text_each(data, (size_t)elem_size, 0, text, "printing an array without a text function");
}

/* An optional scalar (the address of its cell, null for none) in its
 * printed form, the scalar of element kind `kind` as an array shows it. */
char *__vesk_cell_to_s(void *cell, int32_t kind) {
    if (!cell) return vesk_xstrdup("null");
    vesk_text t = {NULL, 0, 0};
    text_elem(&t, (const char *)cell, kind);
    return t.text ? t.text : vesk_xstrdup("");
}

static void merge_structs(void **a, void **tmp, int64_t lo, int64_t mid, int64_t hi, vesk_cmp_fn cmp) {
    int64_t i = lo, j = mid, k = lo;
    /* Taking from the left run on ties keeps equal elements in order. */
    while (i < mid && j < hi) tmp[k++] = cmp(a[j], a[i]) < 0 ? a[j++] : a[i++];
    while (i < mid) tmp[k++] = a[i++];
    while (j < hi) tmp[k++] = a[j++];
    memcpy(a + lo, tmp + lo, (size_t)(hi - lo) * sizeof *a);
}

/* Sorts the element pointers of an array of structs in place by `cmp` (a
 * function address passed as a pointer, negative/zero/positive); stable, so
 * elements that compare equal keep their order. The same array comes back. */
void *__vesk_sort_structs(void *data, void *cmp) {
    if (!data) return data;
    vesk_cmp_fn cmp_fn;
    memcpy(&cmp_fn, &cmp, sizeof cmp_fn);
    if (!cmp_fn) vesk_fatal("sorting structs without an order function");
    int64_t n = vesk_array_count(data);
    if (n < 2) return data;
    void **a = (void **)data;
    void **tmp = (void **)vesk_xmalloc(vesk_size_mul_add((size_t)n, sizeof *a, 0));
    for (int64_t width = 1; width < n; width *= 2) {
        for (int64_t lo = 0; lo < n - width; lo += 2 * width) {
            int64_t mid = lo + width;
            int64_t hi = mid + width < n ? mid + width : n;
            merge_structs(a, tmp, lo, mid, hi, cmp_fn);
        }
    }
    free(tmp);
    return data;
}

/* Two string fields in the order of their bytes, a null one first. */
int32_t __vesk_str_order(const char *a, const char *b) {
    if (!a || !b) return (a != NULL) - (b != NULL);
    int c = strcmp(a, b);
    return (c > 0) - (c < 0);
}

/* The order of two scalars of type T at x and y: -1, 0 or 1; floats that
 * are unordered (NaN) count as equal, as the `<` of a struct field does. */
#define VESK_DEFINE_ORDER(name, T)                          \
    static int32_t name(const char *x, const char *y) {     \
        T l, r;                                             \
        memcpy(&l, x, sizeof l);                            \
        memcpy(&r, y, sizeof r);                            \
        return (int32_t)((l > r) - (l < r));                \
    }
VESK_DEFINE_ORDER(order_i8, int8_t)
VESK_DEFINE_ORDER(order_u8, uint8_t)
VESK_DEFINE_ORDER(order_i16, int16_t)
VESK_DEFINE_ORDER(order_u16, uint16_t)
VESK_DEFINE_ORDER(order_i32, int32_t)
VESK_DEFINE_ORDER(order_u32, uint32_t)
VESK_DEFINE_ORDER(order_i64, int64_t)
VESK_DEFINE_ORDER(order_u64, uint64_t)
VESK_DEFINE_ORDER(order_i128, __int128)
VESK_DEFINE_ORDER(order_u128, unsigned __int128)
VESK_DEFINE_ORDER(order_f32, float)
VESK_DEFINE_ORDER(order_f64, double)
#undef VESK_DEFINE_ORDER

/* Two elements of kind `kind` (as __vesk_array_to_s numbers them) by value. */
static int32_t order_elem(const char *x, const char *y, int32_t kind) {
    switch (kind) {
        case VESK_ELEM_I32: return order_i32(x, y);
        case VESK_ELEM_I64: return order_i64(x, y);
        case VESK_ELEM_F64: return order_f64(x, y);
        case VESK_ELEM_F32: return order_f32(x, y);
        case VESK_ELEM_BOOL: return (int32_t)((*x != 0) - (*y != 0));
        case VESK_ELEM_I8: return order_i8(x, y);
        case VESK_ELEM_U8: return order_u8(x, y);
        case VESK_ELEM_I16: return order_i16(x, y);
        case VESK_ELEM_U16: return order_u16(x, y);
        case VESK_ELEM_U32: return order_u32(x, y);
        case VESK_ELEM_U64: return order_u64(x, y);
        case VESK_ELEM_I128: return order_i128(x, y);
        case VESK_ELEM_U128: return order_u128(x, y);
        case VESK_ELEM_STR: {
            const char *l, *r;
            memcpy(&l, x, sizeof l);
            memcpy(&r, y, sizeof r);
            return __vesk_str_order(l, r);
        }
        default: vesk_fatal("unknown array element kind %d", (int)kind);
    }
    return 0;
}

/* Two arrays in the order of their elements, the first that differs
 * deciding; an array that is a prefix of the other comes first, a null
 * array before any other. `order` compares the addresses of two elements. */
static int32_t order_arrays(const void *a, const void *b, size_t size,
                            int32_t (*order)(const char *, const char *, const void *), const void *how) {
    if (!a || !b) return (a != NULL) - (b != NULL);
    int64_t na = vesk_array_count(a), nb = vesk_array_count(b);
    for (int64_t i = 0; i < na && i < nb; i++) {
        int32_t c = order((const char *)a + (size_t)i * size, (const char *)b + (size_t)i * size, how);
        if (c != 0) return c;
    }
    return (na > nb) - (na < nb);
}

/* The elements of an array: scalars of `kind`, or arrays `depth` levels
 * above them. */
typedef struct {
    int32_t kind;
    int32_t depth;
} vesk_array_shape;

static int32_t order_shaped(const char *x, const char *y, const void *how) {
    const vesk_array_shape *shape = how;
    if (shape->depth == 0) return order_elem(x, y, shape->kind);
    const void *l, *r;
    memcpy(&l, x, sizeof l);
    memcpy(&r, y, sizeof r);
    vesk_array_shape inner = {shape->kind, shape->depth - 1};
    return order_arrays(l, r, inner.depth > 0 ? sizeof(void *) : elem_size_of(inner.kind), order_shaped, &inner);
}

/* Two arrays of scalars or strings (`depth` levels of arrays below them, as
 * __vesk_array_to_s takes them) in their order: negative, zero or positive. */
int32_t __vesk_array_order(void *a, void *b, int32_t kind, int32_t depth) {
    /* The elements hold `depth` levels of arrays: pointers, or the scalars. */
    vesk_array_shape shape = {kind, depth};
    return order_arrays(a, b, depth > 0 ? sizeof(void *) : elem_size_of(kind), order_shaped, &shape);
}

static int32_t order_through(const char *x, const char *y, const void *how) {
    const vesk_cmp_fn *cmp = how;
    return (*cmp)((void *)x, (void *)y);
}

/* Two arrays of elements of `elem_size` bytes in their order, each pair of
 * elements through `cmp` (a function address passed as a pointer, given the
 * two elements' addresses). */
int32_t __vesk_array_with_order(void *a, void *b, int64_t elem_size, void *cmp) {
    vesk_cmp_fn cmp_fn;
    memcpy(&cmp_fn, &cmp, sizeof cmp_fn);
    if (!cmp_fn) vesk_fatal("comparing arrays without an order function");
    return order_arrays(a, b, (size_t)elem_size, order_through, &cmp_fn);
}

/* Two references that may be null (optional structs, optional scalars'
 * cells): null first, else the two through `cmp`. */
int32_t __vesk_ref_order(void *a, void *b, void *cmp) {
    if (!a || !b) return (a != NULL) - (b != NULL);
    vesk_cmp_fn cmp_fn;
    memcpy(&cmp_fn, &cmp, sizeof cmp_fn);
    if (!cmp_fn) vesk_fatal("comparing values without an order function");
    return cmp_fn(a, b);
}

/* Room for `need` bytes in the text block `s` (null for none), which holds
 * `len` bytes and its terminator. The block's real size comes from the
 * allocator, so a text made anywhere needs no recorded capacity; it grows by
 * half again, so n appends cost O(n) even under allocators that never round a
 * request up (the sanitizers'). Without that query only the text itself is
 * known to fit, and the block grows to the exact size. */
static char *text_reserve(char *s, size_t len, size_t need) {
    size_t cap = len + 1;
#if VESK_HAVE_USABLE_SIZE
    if (s) {
        size_t usable = malloc_usable_size(s);
        if (usable > cap) cap = usable;
    }
    if (s && need <= cap) return s;
    size_t grown = cap + cap / 2;
    if (grown < cap) grown = SIZE_MAX;
    if (grown < need) grown = need;
    if (grown < 32) grown = 32;
#else
    if (s && need <= cap) return s;
    size_t grown = need;
#endif
    return (char *)vesk_xrealloc(s, grown);
}

/* s = s + t for a text the caller owns: `s` is consumed (grown in place or
 * moved) and the result returned. A null text reads as empty. `t` may point
 * into `s` (s = s + s); its offset is kept across a move of the block. */
char *__vesk_str_append(char *s, const char *t) {
    size_t len = s ? strlen(s) : 0;
    if (!t) t = "";
    size_t n = strlen(t);
    if (n > SIZE_MAX - 1 - len) vesk_oom();
    uintptr_t base = (uintptr_t)s;
    uintptr_t at = (uintptr_t)t;
    int inside = s && at >= base && at <= base + len;
    s = text_reserve(s, len, len + n + 1);
    memmove(s + len, inside ? s + (at - base) : t, n);
    s[len + n] = '\0';
    return s;
}

/* s = s + "interpolation" without a text of its own for the interpolation:
 * formatted once into a buffer on the stack and copied to the end of `s`
 * (consumed as by __vesk_str_append). An argument may point into `s`, so a
 * text too long for that buffer is formatted into a block of its own, never
 * straight into `s`, which may move. */
char *__vesk_str_append_fmt(char *s, const char *fmt, ...) {
    char small[256];
    va_list args, again;
    va_start(args, fmt);
    va_copy(again, args);
    int n = vsnprintf(small, sizeof small, fmt, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        vesk_fatal("formatted text longer than %d bytes", INT32_MAX);
    }
    size_t len = s ? strlen(s) : 0;
    size_t piece = (size_t)n;
    if (piece > SIZE_MAX - 1 - len) vesk_oom();
    if (piece < sizeof small) {
        va_end(again);
        s = text_reserve(s, len, len + piece + 1);
        memcpy(s + len, small, piece + 1);
        return s;
    }
    char *text = (char *)vesk_xmalloc(piece + 1);
    vsnprintf(text, piece + 1, fmt, again);
    va_end(again);
    s = text_reserve(s, len, len + piece + 1);
    memcpy(s + len, text, piece + 1);
    free(text);
    return s;
}

/* An array of arrays of scalars, each row copied: the copy owns its rows, as
 * its release (__vesk_array_free_nested) frees them. */
void *__vesk_array_dup_nested(void *data, int64_t elem_size) {
    if (!data) return NULL;
    int64_t n = vesk_array_count(data);
    void **src = (void **)data;
    void **copy = (void **)vesk_array_alloc(n, sizeof(void *));
    for (int64_t i = 0; i < n; i++) copy[i] = __vesk_array_dup_data(src[i], elem_size);
    return copy;
}

/* An array of arrays of strings, each row and text copied. */
void *__vesk_array_dup_nested_ptr(void *data) {
    if (!data) return NULL;
    int64_t n = vesk_array_count(data);
    void **src = (void **)data;
    void **copy = (void **)vesk_array_alloc(n, sizeof(void *));
    for (int64_t i = 0; i < n; i++) copy[i] = __vesk_array_dup_ptr(src[i]);
    return copy;
}
