/* Result values: Ok with an integer, a double, a string or a reference, Err
 * with a text. The record
 * owns its string; the unwrap functions lend it (valid until the record is
 * released with __vesk_result_free). */
#include <string.h>

#include "vesk_rt.h"

void __vesk_gen_free(void *ptr);

typedef void *(*vesk_result_clone_fn)(void *);
typedef void (*vesk_result_drop_fn)(void *);

typedef struct VeskResult {
    int32_t is_ok;
    int32_t has_text;
    /* Every integer payload at 64 bits; narrower reads truncate. */
    int64_t value;
    double real;
    /* A payload held by reference (a struct or a collection): shared, never
     * released with the record. */
    void *ref;
    /* Set when the record owns `ref` (a struct's heap copy): how to copy it
     * for a record of its own and how to release its fields. */
    vesk_result_clone_fn clone;
    vesk_result_drop_fn drop;
    char *text;
    /* Set when the record owns a collection, enum or Json payload
     * (__vesk_ok_owned): its kind, element size and element functions. */
    int32_t owned_kind;
    int64_t elem_size;
    void *owned_copy;
    void *owned_release;
    void *elem_clone;
    void *elem_drop;
} VeskResult;

static VeskResult *new_result(int32_t is_ok, int64_t value, const char *text, int has_text) {
    VeskResult *r = (VeskResult *)vesk_xmalloc(sizeof *r);
    r->is_ok = is_ok;
    r->has_text = has_text;
    r->value = value;
    r->real = 0.0;
    r->ref = NULL;
    r->clone = NULL;
    r->drop = NULL;
    r->text = has_text ? vesk_xstrdup(text ? text : "") : NULL;
    r->owned_kind = 0;
    r->elem_size = 0;
    r->owned_copy = NULL;
    r->owned_release = NULL;
    r->elem_clone = NULL;
    r->elem_drop = NULL;
    return r;
}

void *__vesk_ok_i(int32_t value) {
    return new_result(1, value, NULL, 0);
}

void *__vesk_ok_l(int64_t value) {
    return new_result(1, value, NULL, 0);
}

void *__vesk_ok_d(double value) {
    VeskResult *r = new_result(1, 0, NULL, 0);
    r->real = value;
    return r;
}

void *__vesk_ok_p(void *value) {
    VeskResult *r = new_result(1, 0, NULL, 0);
    r->ref = value;
    return r;
}

/* Ok with a struct's heap copy the record takes over: released with the
 * record through `drop` (its fields) and the generation heap, copied with
 * `clone` when the record is. Both are function addresses passed as pointers. */
void *__vesk_ok_struct(void *value, void *clone, void *drop) {
    VeskResult *r = new_result(1, 0, NULL, 0);
    r->ref = value;
    memcpy(&r->clone, &clone, sizeof r->clone);
    memcpy(&r->drop, &drop, sizeof r->drop);
    if (value && (!r->clone || !r->drop)) vesk_fatal("an owned result payload without its copy and release");
    return r;
}

void *__vesk_ok_s(const char *text) {
    return new_result(1, 0, text, 1);
}

void *__vesk_err_s(const char *message) {
    return new_result(0, 0, message, 1);
}

int32_t __vesk_is_ok(void *result) {
    return result && ((VeskResult *)result)->is_ok;
}

static VeskResult *ok_result(void *result) {
    VeskResult *r = (VeskResult *)result;
    if (!r) vesk_fatal("unwrap of a missing result");
    if (!r->is_ok) vesk_fatal("unwrap of an Err result: %s", r->text ? r->text : "");
    return r;
}

int32_t __vesk_unwrap_i(void *result) {
    return (int32_t)ok_result(result)->value;
}

int64_t __vesk_unwrap_l(void *result) {
    return ok_result(result)->value;
}

double __vesk_unwrap_d(void *result) {
    return ok_result(result)->real;
}

void *__vesk_unwrap_p(void *result) {
    return ok_result(result)->ref;
}

const char *__vesk_unwrap_s(void *result) {
    VeskResult *r = ok_result(result);
    return r->has_text ? r->text : "";
}

const char *__vesk_unwrap_err(void *result) {
    VeskResult *r = (VeskResult *)result;
    if (!r) vesk_fatal("error of a missing result");
    if (r->is_ok) vesk_fatal("error of an Ok result");
    return r->text;
}

static void owned_release(VeskResult *r);
static void *owned_copy(const VeskResult *r);

void __vesk_result_free(void *result) {
    VeskResult *r = (VeskResult *)result;
    if (!r) return;
    if (r->owned_kind) owned_release(r);
    if (r->drop && r->ref) {
        r->drop(r->ref);
        __vesk_gen_free(r->ref);
    }
    free(r->text);
    free(r);
}

/* A record of its own with the same content (a closure keeps a copy of a
 * captured result); the text and an owned payload are copied, a referenced
 * payload stays shared. */
void *__vesk_result_dup(void *result) {
    VeskResult *r = (VeskResult *)result;
    if (!r) return NULL;
    VeskResult *d = (VeskResult *)vesk_xmalloc(sizeof *d);
    *d = *r;
    d->text = r->text ? vesk_xstrdup(r->text) : NULL;
    if (r->clone && r->ref) d->ref = r->clone(r->ref);
    if (r->owned_kind) d->ref = owned_copy(r);
    return d;
}

/* Payloads a record owns through __vesk_ok_owned, copied and released with
 * the runtime functions the caller names (so that the program links the
 * files that define them); each is called at its own type. The compiler
 * passes these codes by name (OwnedKind in its result lowering). */
enum {
    OWNED_DATA = 1,    /* an array of scalars, `elem_size` bytes each */
    OWNED_TEXTS = 2,   /* an array of strings */
    OWNED_STRUCTS = 3, /* an array of a program's structs */
    OWNED_ROWS = 4,    /* an array of arrays of a program's structs */
    OWNED_ENUMS = 5,   /* an array of enum records */
    OWNED_ENUM = 6,    /* one enum record */
    OWNED_JSON = 7,    /* a Json handle: a reference of the record's own */
    OWNED_MAP_SS = 8,
    OWNED_MAP_SI = 9,
    OWNED_ANY = 10,    /* a heap any-value record */
    OWNED_MAP_SP = 11, /* a map of a program's structs, copied with their clone */
    OWNED_MAP_BOXED = 12, /* a map of boxed values */
    OWNED_NESTED = 13,    /* an array of arrays of scalars, `elem_size` bytes each */
    OWNED_NESTED_TEXTS = 14, /* an array of arrays of strings */
    OWNED_ANYS = 15,         /* an array of any-values */
    OWNED_NESTED_ANYS = 16   /* an array of arrays of any-values */
};
/* For the arrays of arrays `copy` is the copy of one row: the outer block
 * is made here, and `release` is the release of the whole. */

typedef void *(*vesk_copy1_fn)(void *);
typedef void *(*vesk_copy_const_fn)(const void *);
typedef void *(*vesk_copy_sized_fn)(void *, int64_t);
typedef void *(*vesk_copy_with_fn)(void *, void *);
typedef void (*vesk_release1_fn)(void *);
typedef void (*vesk_release_with_fn)(void *, void *);

static void *owned_copy_of(int32_t kind, void *value, const VeskResult *how) {
    if (!value) return NULL;
    switch (kind) {
    case OWNED_DATA: {
        vesk_copy_sized_fn f;
        memcpy(&f, &how->owned_copy, sizeof f);
        return f(value, how->elem_size);
    }
    case OWNED_NESTED:
    case OWNED_NESTED_TEXTS: {
        int64_t n = vesk_array_count(value);
        void **rows = (void **)value;
        void **copy = (void **)vesk_array_alloc(n, sizeof(void *));
        for (int64_t i = 0; i < n; i++) {
            if (kind == OWNED_NESTED) {
                vesk_copy_sized_fn f;
                memcpy(&f, &how->owned_copy, sizeof f);
                copy[i] = rows[i] ? f(rows[i], how->elem_size) : NULL;
            } else {
                vesk_copy1_fn f;
                memcpy(&f, &how->owned_copy, sizeof f);
                copy[i] = rows[i] ? f(rows[i]) : NULL;
            }
        }
        return copy;
    }
    case OWNED_STRUCTS:
    case OWNED_ROWS:
    case OWNED_MAP_SP: {
        vesk_copy_with_fn f;
        memcpy(&f, &how->owned_copy, sizeof f);
        return f(value, how->elem_clone);
    }
    case OWNED_ANY:
    case OWNED_ANYS:
    case OWNED_NESTED_ANYS: {
        vesk_copy_const_fn f;
        memcpy(&f, &how->owned_copy, sizeof f);
        return f(value);
    }
    case OWNED_TEXTS:
    case OWNED_ENUMS:
    case OWNED_ENUM:
    case OWNED_JSON:
    case OWNED_MAP_SS:
    case OWNED_MAP_SI:
    case OWNED_MAP_BOXED: {
        vesk_copy1_fn f;
        memcpy(&f, &how->owned_copy, sizeof f);
        return f(value);
    }
    default: vesk_fatal("a result payload of unknown kind %d", (int)kind);
    }
    return NULL;
}

static void *owned_copy(const VeskResult *r) {
    return owned_copy_of(r->owned_kind, r->ref, r);
}

static void owned_release(VeskResult *r) {
    void *v = r->ref;
    r->ref = NULL;
    if (!v) return;
    if (r->owned_kind == OWNED_STRUCTS || r->owned_kind == OWNED_ROWS) {
        vesk_release_with_fn f;
        memcpy(&f, &r->owned_release, sizeof f);
        f(v, r->elem_drop);
        return;
    }
    vesk_release1_fn f;
    memcpy(&f, &r->owned_release, sizeof f);
    f(v);
}

/* Ok with a copy of its own of `value` (the caller keeps the value it
 * passed), made with `copy` and released with the record through `release`;
 * copied again when the record is. The element functions are those of the
 * structs of an array of structs or of rows (the clone alone for a map of
 * structs), else null. */
void *__vesk_ok_owned(void *value, int32_t kind, int64_t elem_size, void *copy, void *release, void *elem_clone,
                      void *elem_drop) {
    if (kind < OWNED_DATA || kind > OWNED_NESTED_ANYS) vesk_fatal("a result payload of unknown kind %d", (int)kind);
    const int with_elements = kind == OWNED_STRUCTS || kind == OWNED_ROWS;
    if (!copy || !release || (with_elements && (!elem_clone || !elem_drop)) || (kind == OWNED_MAP_SP && !elem_clone)) {
        vesk_fatal("an owned result payload without its copy and release");
    }
    VeskResult *r = new_result(1, 0, NULL, 0);
    r->owned_kind = kind;
    r->elem_size = elem_size;
    r->owned_copy = copy;
    r->owned_release = release;
    r->elem_clone = elem_clone;
    r->elem_drop = elem_drop;
    r->ref = owned_copy_of(kind, value, r);
    return r;
}

/* The Ok payload of a record made by __vesk_ok_owned, as a copy the caller
 * owns: the record may be replaced or released while the copy lives. */
void *__vesk_unwrap_owned(void *result) {
    VeskResult *r = ok_result(result);
    if (!r->owned_kind) vesk_fatal("a copy of a result payload the result does not own");
    return owned_copy(r);
}
