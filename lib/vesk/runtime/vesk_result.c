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
    /* Set when the record holds a counted reference to `ref` (a Json
     * value): given back with the record, taken again by a copy. */
    void *(*retain)(void *);
    void (*release)(void *);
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
    r->retain = NULL;
    r->release = NULL;
    r->text = has_text ? vesk_xstrdup(text ? text : "") : NULL;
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

void __vesk_result_free(void *result) {
    VeskResult *r = (VeskResult *)result;
    if (!r) return;
    if (r->drop && r->ref) {
        r->drop(r->ref);
        __vesk_gen_free(r->ref);
    }
    if (r->release && r->ref) r->release(r->ref);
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
    if (r->retain && r->ref) d->ref = r->retain(r->ref);
    return d;
}

/* Ok with a counted reference of the record's own to `value` (a Json
 * value), taken here with `retain`, so the handle it was made from stays
 * its holder's; `release` gives it back with the record. Both are function
 * addresses passed as pointers. */
void *__vesk_ok_held(void *value, void *retain, void *release) {
    VeskResult *r = new_result(1, 0, NULL, 0);
    memcpy(&r->retain, &retain, sizeof r->retain);
    memcpy(&r->release, &release, sizeof r->release);
    if (value && (!r->retain || !r->release)) vesk_fatal("a held result payload without its retain and release");
    r->ref = value && r->retain ? r->retain(value) : value;
    return r;
}
