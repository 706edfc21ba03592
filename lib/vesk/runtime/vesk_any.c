/* Any-values: the 40-byte record generated code fills in place (tag at 0,
 * i at 8, d at 16, s at 24, b at 32). A record owns its string and its bytes.
 * A null record pointer is the null any-value (tag 0). Records on the heap
 * (in arrays and maps of any-values) come from the generation allocator, as
 * every heap struct does. */
#include <ctype.h>
#include <inttypes.h>

#include "vesk_rt.h"

void *__vesk_gen_alloc(int64_t size);
void __vesk_gen_free(void *ptr);
void *__vesk_array_dup_data(void *data, int64_t elem_size);
void __vesk_array_free_data(void *data);
void *__vesk_map_sp_new_with(void (*drop)(void *));
void *__vesk_map_sp_dup_with(void *map, void *clone);
void __vesk_map_sp_set(void *map, const char *key, void *value);
void *__vesk_map_sp_get(void *map, const char *key);
void *__vesk_map_sp_values(void *map);
int64_t __vesk_map_ss_len(void *map);
void *__vesk_map_ss_keys(void *map);
const char *__vesk_map_ss_get(void *map, const char *key);
int32_t __vesk_map_si_get(void *map, const char *key);
void *__vesk_map_si_keys(void *map);
void __vesk_array_free_ptr(void *data);
int64_t __vesk_any_as_i64(const void *value);

enum { TAG_NULL = 0, TAG_BOOL = 1, TAG_INT = 2, TAG_LONG = 3, TAG_FLOAT = 4, TAG_STRING = 5, TAG_BYTES = 6 };

typedef struct VeskAny {
    int32_t tag;
    int64_t i;
    double d;
    char *s;
    uint8_t *b;
} VeskAny;

_Static_assert(sizeof(VeskAny) == 40, "the any record is 40 bytes");

static const char *kind_names[] = {"null", "bool", "int", "long", "float", "string", "bytes"};

static int32_t tag_of(const VeskAny *v) {
    if (!v || v->tag < TAG_NULL || v->tag > TAG_BYTES) return TAG_NULL;
    return v->tag;
}

/* Releases what the record owns and makes it the null value. */
void __vesk_any_clear(void *value) {
    VeskAny *v = (VeskAny *)value;
    if (!v) return;
    free(v->s);
    __vesk_array_free_data(v->b);
    memset(v, 0, sizeof *v);
}

/* dst becomes a deep copy of src (null src: the null value). */
void __vesk_any_assign(void *dst, const void *src) {
    VeskAny *d = (VeskAny *)dst;
    const VeskAny *s = (const VeskAny *)src;
    if (!d || d == s) return;
    VeskAny copy = {0};
    if (s) {
        copy = *s;
        copy.s = s->s ? vesk_xstrdup(s->s) : NULL;
        copy.b = s->b ? (uint8_t *)__vesk_array_dup_data(s->b, 1) : NULL;
    }
    __vesk_any_clear(d);
    *d = copy;
}

/* A new heap record holding a deep copy of src. */
void *__vesk_any_heap_copy(const void *src) {
    VeskAny *h = (VeskAny *)__vesk_gen_alloc((int64_t)sizeof(VeskAny));
    memset(h, 0, sizeof *h);
    __vesk_any_assign(h, src);
    return h;
}

/* Releases a heap record and what it owns. */
void __vesk_any_heap_free(void *value) {
    if (!value) return;
    __vesk_any_clear(value);
    __vesk_gen_free(value);
}

/* A 128-bit integer is a long whose high word is kept too: i holds the low
 * word, d's bits how far the high word is from i's sign extension (so every
 * 64-bit value, as the rest of the runtime and generated code write it, has
 * d = 0.0), and s its digits when it does not fit in i, so that it prints as
 * itself, unsigned ones included. */
static uint64_t wide_delta(const VeskAny *v) {
    uint64_t delta;
    memcpy(&delta, &v->d, sizeof delta);
    return delta;
}

static unsigned __int128 wide_bits(const VeskAny *v) {
    uint64_t high = (uint64_t)(v->i >> 63) + wide_delta(v);
    return ((unsigned __int128)high << 64) | (uint64_t)v->i;
}

void __vesk_any_set_w128(void *value, __int128 bits, int32_t is_unsigned) {
    VeskAny *v = (VeskAny *)value;
    unsigned __int128 u = (unsigned __int128)bits;
    v->tag = TAG_LONG;
    v->i = (int64_t)(uint64_t)u;
    uint64_t delta = (uint64_t)(u >> 64) - (uint64_t)(v->i >> 63);
    memcpy(&v->d, &delta, sizeof delta);
    free(v->s);
    v->s = NULL;
    if (delta != 0 || (is_unsigned && v->i < 0)) v->s = is_unsigned ? vesk_u128_text(u) : vesk_i128_text(bits);
}

__int128 __vesk_any_as_w128(const void *value) {
    const VeskAny *v = (const VeskAny *)value;
    switch (tag_of(v)) {
        case TAG_LONG: return (__int128)wide_bits(v);
        case TAG_FLOAT: {
            /* Saturating, as a float converted to an integer does; by halves,
             * with no 128-bit conversion routine (wasm has none). */
            const double two64 = 18446744073709551616.0;
            if (v->d != v->d) return 0;
            if (v->d >= two64 / 2 * two64) return (__int128)(((unsigned __int128)1 << 127) - 1);
            if (v->d <= -(two64 / 2 * two64)) return (__int128)((unsigned __int128)1 << 127);
            if (v->d > -two64 / 2 && v->d < two64 / 2) return (int64_t)v->d;
            int64_t high = (int64_t)(v->d / two64);
            double rest = v->d - (double)high * two64;
            if (rest < 0) {
                high -= 1;
                rest += two64;
            }
            return (__int128)(((unsigned __int128)(uint64_t)high << 64) | (uint64_t)rest);
        }
        default: return __vesk_any_as_i64(value);
    }
}

int32_t __vesk_any_tag(const void *value) { return tag_of((const VeskAny *)value); }

const char *__vesk_any_kind(const void *value) { return kind_names[tag_of((const VeskAny *)value)]; }

int64_t __vesk_any_as_i64(const void *value) {
    const VeskAny *v = (const VeskAny *)value;
    switch (tag_of(v)) {
        case TAG_BOOL:
        case TAG_INT:
        case TAG_LONG: return v->i;
        case TAG_FLOAT:
            if (v->d != v->d) return 0;
            if (v->d >= 9223372036854775807.0) return INT64_MAX;
            if (v->d <= -9223372036854775808.0) return INT64_MIN;
            return (int64_t)v->d;
        case TAG_STRING: return v->s ? (int64_t)strtoll(v->s, NULL, 10) : 0;
        default: return 0;
    }
}

double __vesk_any_as_f64(const void *value) {
    const VeskAny *v = (const VeskAny *)value;
    switch (tag_of(v)) {
        case TAG_BOOL:
        case TAG_INT: return (double)v->i;
        case TAG_LONG: {
            unsigned __int128 bits = wide_bits(v);
            return (double)(int64_t)(uint64_t)(bits >> 64) * 18446744073709551616.0 + (double)(uint64_t)bits;
        }
        case TAG_FLOAT: return v->d;
        case TAG_STRING: return v->s ? strtod(v->s, NULL) : 0.0;
        default: return 0.0;
    }
}

int32_t __vesk_any_as_bool(const void *value) {
    const VeskAny *v = (const VeskAny *)value;
    switch (tag_of(v)) {
        case TAG_BOOL:
        case TAG_INT: return v->i != 0;
        case TAG_LONG: return v->i != 0 || wide_delta(v) != 0;
        case TAG_FLOAT: return v->d != 0.0;
        case TAG_STRING: return v->s && v->s[0] != '\0';
        case TAG_BYTES: return vesk_array_count(v->b) > 0;
        default: return 0;
    }
}

/* A new string: the text of the value as println shows it ("null" for the
 * null value; bytes as their count). */
char *__vesk_any_as_str(const void *value) {
    const VeskAny *v = (const VeskAny *)value;
    char buf[64];
    switch (tag_of(v)) {
        case TAG_NULL: return vesk_xstrdup("null");
        case TAG_BOOL: return vesk_xstrdup(v->i ? "true" : "false");
        case TAG_INT:
        case TAG_LONG:
            if (v->s) return vesk_xstrdup(v->s);
            snprintf(buf, sizeof buf, "%" PRId64, v->i);
            return vesk_xstrdup(buf);
        case TAG_FLOAT: snprintf(buf, sizeof buf, "%g", v->d); return vesk_xstrdup(buf);
        case TAG_STRING: return vesk_xstrdup(v->s ? v->s : "");
        case TAG_BYTES:
            snprintf(buf, sizeof buf, "<%" PRId64 " bytes>", vesk_array_count(v->b));
            return vesk_xstrdup(buf);
    }
    return vesk_xstrdup("null");
}

/* A new string: the value as a struct field or an element shows it, a
 * string quoted. */
char *__vesk_any_to_s(const void *value) {
    const VeskAny *v = (const VeskAny *)value;
    if (v && tag_of(v) == TAG_STRING) {
        vesk_text t = {NULL, 0, 0};
        vesk_text_quoted(&t, v->s ? v->s : "");
        return t.text;
    }
    return __vesk_any_as_str(value);
}

/* A new string, or null for the null value. */
char *__vesk_any_as_str_or_null(const void *value) {
    if (tag_of((const VeskAny *)value) == TAG_NULL) return NULL;
    return __vesk_any_as_str(value);
}

/* A new string, "" for the null value: a database row's missing or NULL
 * cell in a text field. */
char *__vesk_any_as_str_or_empty(const void *value) {
    if (tag_of((const VeskAny *)value) == TAG_NULL) return vesk_xstrdup("");
    return __vesk_any_as_str(value);
}

/* Lends the bytes of a bytes value; null for any other value. */
uint8_t *__vesk_any_as_bytes(const void *value) {
    const VeskAny *v = (const VeskAny *)value;
    return tag_of(v) == TAG_BYTES ? v->b : NULL;
}

/* A new heap record: the string copied, or the null value. */
void *__vesk_any_from_str_or_null(const char *text) {
    VeskAny *h = (VeskAny *)__vesk_gen_alloc((int64_t)sizeof(VeskAny));
    memset(h, 0, sizeof *h);
    if (text) {
        h->tag = TAG_STRING;
        h->s = vesk_xstrdup(text);
    }
    return h;
}

static int64_t load_int(const void *p, int64_t size) {
    switch (size) {
        case 1: return *(const int8_t *)p;
        case 2: return *(const int16_t *)p;
        case 4: return *(const int32_t *)p;
        case 8: return *(const int64_t *)p;
        case 16: {
            int64_t low;
            memcpy(&low, p, sizeof low); /* the low half, as the record holds 64 bits */
            return low;
        }
        default: vesk_fatal("integer elements of %lld bytes cannot be boxed", (long long)size);
    }
}

/* A new array of heap records, one per element of `data`: code 1 bools,
 * 3 integers of `size` bytes, 4 floats of 4 or 8 bytes, 5 strings. */
void *__vesk_any_box_array(const void *data, int32_t code, int64_t size) {
    int64_t n = vesk_array_count(data);
    VeskAny **out = (VeskAny **)vesk_array_alloc(n, sizeof(VeskAny *));
    const char *p = (const char *)data;
    for (int64_t k = 0; k < n; k++) {
        VeskAny *h = (VeskAny *)__vesk_gen_alloc((int64_t)sizeof(VeskAny));
        memset(h, 0, sizeof *h);
        switch (code) {
            case 1:
                h->tag = TAG_BOOL;
                h->i = p[k] != 0;
                break;
            case 3:
                h->i = load_int(p + k * size, size);
                h->tag = size <= 4 ? TAG_INT : TAG_LONG;
                break;
            case 4:
                h->tag = TAG_FLOAT;
                if (size == 4) {
                    float f;
                    memcpy(&f, p + k * 4, sizeof f);
                    h->d = f;
                } else {
                    memcpy(&h->d, p + k * 8, sizeof h->d);
                }
                break;
            case 5: {
                const char *s;
                memcpy(&s, p + k * 8, sizeof s);
                if (s) {
                    h->tag = TAG_STRING;
                    h->s = vesk_xstrdup(s);
                }
                break;
            }
            default: vesk_fatal("unknown element code %d", (int)code);
        }
        out[k] = h;
    }
    return out;
}

/* A new map of any-values. */
void *__vesk_map_any_new(void) { return __vesk_map_sp_new_with(__vesk_any_heap_free); }

/* Stores a deep copy of the record under the key. */
void __vesk_map_any_set(void *map, const char *key, const void *value) {
    __vesk_map_sp_set(map, key, __vesk_any_heap_copy(value));
}

/* Lends the stored record; null (the null value) for a missing key. */
void *__vesk_map_any_get(void *map, const char *key) { return __vesk_map_sp_get(map, key); }

/* A new array of the values converted back: code 1 bools (1 byte), 3
 * integers of `size` bytes, 4 floats of 4 or 8 bytes, 5 new strings. */
void *__vesk_map_any_values_as(void *map, int32_t code, int64_t size) {
    void **records = (void **)__vesk_map_sp_values(map);
    int64_t n = vesk_array_count(records);
    if (code == 5) size = (int64_t)sizeof(char *);
    if (code == 1) size = 1;
    if (size != 1 && size != 2 && size != 4 && size != 8 && size != 16) {
        vesk_fatal("values of %lld bytes cannot be unboxed", (long long)size);
    }
    char *out = (char *)vesk_array_alloc(n, (size_t)size);
    memset(out, 0, (size_t)n * (size_t)size);
    for (int64_t k = 0; k < n; k++) {
        char *slot = out + k * size;
        switch (code) {
            case 1: slot[0] = (char)(__vesk_any_as_bool(records[k]) != 0); break;
            case 3: {
                int64_t v = __vesk_any_as_i64(records[k]);
                if (size == 16) {
                    int64_t high = v < 0 ? -1 : 0;
                    memcpy(slot, &v, 8);
                    memcpy(slot + 8, &high, 8);
                } else {
                    memcpy(slot, &v, (size_t)size); /* little-endian: the low bytes */
                }
                break;
            }
            case 4:
                if (size == 4) {
                    float f = (float)__vesk_any_as_f64(records[k]);
                    memcpy(slot, &f, sizeof f);
                } else {
                    double d = __vesk_any_as_f64(records[k]);
                    memcpy(slot, &d, sizeof d);
                }
                break;
            case 5: {
                char *s = __vesk_any_as_str_or_null(records[k]);
                memcpy(slot, &s, sizeof s);
                break;
            }
            default: vesk_fatal("unknown element code %d", (int)code);
        }
    }
    free(vesk_array_header(records));
    return out;
}

/* A new map of any-values from a map of strings (kind 5) or of ints (kind 3). */
void *__vesk_map_box(void *map, int32_t kind) {
    if (kind != 3 && kind != 5) vesk_fatal("unknown map kind %d", (int)kind);
    void *out = __vesk_map_any_new();
    char **keys = (char **)(kind == 5 ? __vesk_map_ss_keys(map) : __vesk_map_si_keys(map));
    int64_t n = vesk_array_count(keys);
    for (int64_t k = 0; k < n; k++) {
        VeskAny *h = (VeskAny *)__vesk_gen_alloc((int64_t)sizeof(VeskAny));
        memset(h, 0, sizeof *h);
        if (kind == 5) {
            const char *s = __vesk_map_ss_get(map, keys[k]);
            if (s) {
                h->tag = TAG_STRING;
                h->s = vesk_xstrdup(s);
            }
        } else {
            h->tag = TAG_INT;
            h->i = __vesk_map_si_get(map, keys[k]);
        }
        __vesk_map_sp_set(out, keys[k], h);
    }
    __vesk_array_free_ptr(keys);
    return out;
}

static char *error_text(const char *field, const char *what, double arg, int with_arg) {
    char buf[64];
    buf[0] = '\0';
    if (with_arg) snprintf(buf, sizeof buf, "%g", arg);
    size_t n = strlen(field) + strlen(what) + strlen(buf) + 3;
    char *out = (char *)vesk_xmalloc(n);
    snprintf(out, n, "%s %s%s%s", field, what, with_arg ? " " : "", buf);
    return out;
}

static int looks_like_email(const char *s) {
    const char *at = strchr(s, '@');
    if (!at || at == s || strchr(at + 1, '@')) return 0;
    const char *dot = strrchr(at + 1, '.');
    if (!dot || dot == at + 1 || dot[1] == '\0') return 0;
    for (const char *p = s; *p; p++) {
        if (isspace((unsigned char)*p)) return 0;
    }
    return 1;
}

static int64_t utf8_length(const char *s) {
    int64_t n = 0;
    for (const unsigned char *p = (const unsigned char *)s; *p; p++) {
        if ((*p & 0xC0) != 0x80) n++;
    }
    return n;
}

/* Appends an error text to the string array `errors` when the value breaks
 * the rule; returns the array (grown or unchanged). Rules: required, min_len,
 * max_len, email, min, max; any other rule name checks nothing. */
void *__vesk_rule_check(void *errors, const char *field, const char *rule, const void *value, double arg) {
    const VeskAny *v = (const VeskAny *)value;
    const char *name = field ? field : "";
    char *text = NULL;
    int32_t tag = tag_of(v);
    if (!rule) return errors;
    if (strcmp(rule, "required") == 0) {
        int empty = tag == TAG_NULL || (tag == TAG_STRING && (!v->s || v->s[0] == '\0'));
        if (empty) text = error_text(name, "is required", 0, 0);
    } else if (strcmp(rule, "min_len") == 0 || strcmp(rule, "max_len") == 0) {
        int64_t len = tag == TAG_STRING && v->s ? utf8_length(v->s) : 0;
        if (rule[1] == 'i' && (double)len < arg) text = error_text(name, "must be at least", arg, 1);
        if (rule[1] == 'a' && (double)len > arg) text = error_text(name, "must be at most", arg, 1);
        if (text) {
            char *full = (char *)vesk_xmalloc(strlen(text) + 12);
            snprintf(full, strlen(text) + 12, "%s characters", text);
            free(text);
            text = full;
        }
    } else if (strcmp(rule, "email") == 0) {
        if (tag == TAG_STRING && v->s && v->s[0] != '\0' && !looks_like_email(v->s)) {
            text = error_text(name, "must be an email address", 0, 0);
        }
    } else if (strcmp(rule, "min") == 0 || strcmp(rule, "max") == 0) {
        if (tag != TAG_NULL && tag != TAG_STRING && tag != TAG_BYTES) {
            double x = __vesk_any_as_f64(v);
            if (rule[1] == 'i' && x < arg) text = error_text(name, "must be at least", arg, 1);
            if (rule[1] == 'a' && x > arg) text = error_text(name, "must be at most", arg, 1);
        }
    }
    if (!text) return errors;
    int64_t n = vesk_array_count(errors);
    char **grown = (char **)vesk_array_resize(errors, n + 1, sizeof(char *));
    grown[n] = text;
    return grown;
}

/* A deep copy of a map of any-values: every record is copied. */
void *__vesk_map_any_dup(void *map) {
    void *(*clone)(const void *) = __vesk_any_heap_copy;
    void *fn;
    memcpy(&fn, &clone, sizeof fn);
    return __vesk_map_sp_dup_with(map, fn);
}

/* The printed form of an array of any-values (heap records): "[1, "two",
 * 2.5, true, null]", strings quoted as in a string array, every other value
 * in its own printed form; a null array "null". The caller owns the text. */
char *__vesk_any_array_to_s(const void *data) {
    if (!data) return vesk_xstrdup("null");
    vesk_text t = {NULL, 0, 0};
    vesk_text_add(&t, "[", 1);
    const VeskAny *const *items = (const VeskAny *const *)data;
    for (int64_t k = 0; k < vesk_array_count(data); k++) {
        if (k > 0) vesk_text_add(&t, ", ", 2);
        const VeskAny *v = items[k];
        if (tag_of(v) == TAG_STRING) {
            vesk_text_quoted(&t, v->s ? v->s : "");
            continue;
        }
        char *s = __vesk_any_as_str(v);
        vesk_text_str(&t, s);
        free(s);
    }
    vesk_text_add(&t, "]", 1);
    return t.text;
}

/* A copy of an array of any-values with records of its own. */
void *__vesk_any_array_dup(const void *data) {
    if (!data) return NULL;
    int64_t n = vesk_array_count(data);
    void **out = (void **)vesk_array_alloc(n, sizeof(void *));
    const void *const *items = (const void *const *)data;
    for (int64_t k = 0; k < n; k++) out[k] = __vesk_any_heap_copy(items[k]);
    return out;
}

/* Releases an array of any-values and every record it holds. */
void __vesk_any_array_free(void *data) {
    if (!data) return;
    void **items = (void **)data;
    for (int64_t k = 0; k < vesk_array_count(data); k++) __vesk_any_heap_free(items[k]);
    free(vesk_array_header(data));
}

/* Arrays of arrays of any-values (`any[][]`) own their inner arrays. */
void *__vesk_any_array_dup_nested(const void *data) {
    if (!data) return NULL;
    int64_t n = vesk_array_count(data);
    void **out = (void **)vesk_array_alloc(n, sizeof(void *));
    const void *const *items = (const void *const *)data;
    for (int64_t k = 0; k < n; k++) out[k] = __vesk_any_array_dup(items[k]);
    return out;
}

void __vesk_any_array_free_nested(void *data) {
    if (!data) return;
    void **items = (void **)data;
    for (int64_t k = 0; k < vesk_array_count(data); k++) __vesk_any_array_free(items[k]);
    free(vesk_array_header(data));
}

/* "[[1, "a"], []]": each inner array in its own printed form. */
char *__vesk_any_array_nested_to_s(const void *data) {
    if (!data) return vesk_xstrdup("null");
    vesk_text t = {NULL, 0, 0};
    vesk_text_add(&t, "[", 1);
    const void *const *items = (const void *const *)data;
    for (int64_t k = 0; k < vesk_array_count(data); k++) {
        if (k > 0) vesk_text_add(&t, ", ", 2);
        char *s = __vesk_any_array_to_s(items[k]);
        vesk_text_str(&t, s);
        free(s);
    }
    vesk_text_add(&t, "]", 1);
    return t.text;
}
