/* Values of enums with payloads: a variant index and an optional payload of
 * one of the carried widths: a 32-bit int, a 64-bit int, a 128-bit int, a
 * double, a pointer (lent, unless the record was made holding a reference
 * to it: a Json payload) or a string (owned;
 * __vesk_enum_data_s lends it). Each payload is read back whole; a read of
 * another width gives that width's zero. */
#include "vesk_rt.h"

void __vesk_gen_free(void *ptr);

/* The record and its payload kinds are in vesk_rt.h: vesk_json.c makes
 * records that hold a Json payload. */

static VeskEnum *new_enum(int32_t tag, int32_t kind) {
    VeskEnum *e = (VeskEnum *)vesk_xcalloc(1, sizeof *e);
    e->tag = tag;
    e->kind = kind;
    return e;
}

static VeskEnum *enum_value(void *value) {
    if (!value) vesk_fatal("use of a missing enum value");
    return (VeskEnum *)value;
}

void *__vesk_enum_unit(int32_t tag) {
    return new_enum(tag, PAYLOAD_NONE);
}

void *__vesk_enum_i(int32_t tag, int32_t payload) {
    VeskEnum *e = new_enum(tag, PAYLOAD_INT);
    e->value = payload;
    return e;
}

void *__vesk_enum_s(int32_t tag, const char *payload) {
    VeskEnum *e = new_enum(tag, PAYLOAD_TEXT);
    e->text = vesk_xstrdup(payload ? payload : "");
    return e;
}

void *__vesk_enum_l(int32_t tag, int64_t payload) {
    VeskEnum *e = new_enum(tag, PAYLOAD_LONG);
    e->wide_low = payload;
    e->wide_high = payload < 0 ? -1 : 0;
    return e;
}

void *__vesk_enum_w(int32_t tag, __int128 payload) {
    VeskEnum *e = new_enum(tag, PAYLOAD_WIDE);
    unsigned __int128 bits = (unsigned __int128)payload;
    e->wide_low = (int64_t)(uint64_t)bits;
    e->wide_high = (int64_t)(uint64_t)(bits >> 64);
    return e;
}

void *__vesk_enum_d(int32_t tag, double payload) {
    VeskEnum *e = new_enum(tag, PAYLOAD_DOUBLE);
    e->real = payload;
    return e;
}

void *__vesk_enum_p(int32_t tag, void *payload) {
    VeskEnum *e = new_enum(tag, PAYLOAD_PTR);
    e->ptr = payload;
    return e;
}

int32_t __vesk_enum_tag(void *value) {
    return enum_value(value)->tag;
}

int32_t __vesk_enum_data_i(void *value) {
    return enum_value(value)->value;
}

const char *__vesk_enum_data_s(void *value) {
    VeskEnum *e = enum_value(value);
    return e->text ? e->text : "";
}

int64_t __vesk_enum_data_l(void *value) {
    return enum_value(value)->wide_low;
}

__int128 __vesk_enum_data_w(void *value) {
    VeskEnum *e = enum_value(value);
    unsigned __int128 bits = ((unsigned __int128)(uint64_t)e->wide_high << 64) | (uint64_t)e->wide_low;
    return (__int128)bits;
}

double __vesk_enum_data_d(void *value) {
    return enum_value(value)->real;
}

void *__vesk_enum_data_p(void *value) {
    return enum_value(value)->ptr;
}

/* A record that owns its payload, a heap struct made for it: a copy of
 * the record gets a clone, the release drops the struct and frees it. */
void *__vesk_enum_box(int32_t tag, void *payload, void *clone, void *drop) {
    VeskEnum *e = new_enum(tag, PAYLOAD_PTR);
    e->ptr = payload;
    memcpy(&e->retain, &clone, sizeof e->retain);
    memcpy(&e->box_drop, &drop, sizeof e->box_drop);
    return e;
}

/* The record, told how it prints (the generated text function of its enum). */
void __vesk_enum_named(void *value, void *text) {
    VeskEnum *e = enum_value(value);
    memcpy(&e->to_text, &text, sizeof e->to_text);
}

/* The printed form of a record as a new string. */
char *__vesk_enum_to_s(void *value) {
    VeskEnum *e = (VeskEnum *)value;
    if (!e) return vesk_xstrdup("null");
    if (e->to_text) return e->to_text(e);
    char buf[32];
    snprintf(buf, sizeof buf, "<variant %d>", (int)e->tag);
    return vesk_xstrdup(buf);
}

void __vesk_enum_free(void *value) {
    VeskEnum *e = (VeskEnum *)value;
    if (!e) return;
    if (e->box_drop && e->ptr) {
        e->box_drop(e->ptr);
        __vesk_gen_free(e->ptr);
    }
    if (e->release && e->ptr) e->release(e->ptr);
    free(e->text);
    free(e);
}

/* A value of its own with the same variant and payload (a closure keeps a
 * copy of a captured enum); the text is copied, a pointer payload stays lent
 * unless the record holds a reference to it, when the copy takes another. */
void *__vesk_enum_dup(void *value) {
    VeskEnum *e = (VeskEnum *)value;
    if (!e) return NULL;
    VeskEnum *d = (VeskEnum *)vesk_xmalloc(sizeof *d);
    *d = *e;
    d->text = e->text ? vesk_xstrdup(e->text) : NULL;
    if (d->retain && d->ptr) d->ptr = d->retain(d->ptr);
    return d;
}

/* Arrays of enum values own their records: a copy copies each record, a
 * release releases each record and then the block. */
void *__vesk_array_dup_enums(void *data) {
    if (!data) return NULL;
    int64_t n = vesk_array_count(data);
    void **src = (void **)data;
    void **copy = (void **)vesk_array_alloc(n, sizeof(void *));
    for (int64_t i = 0; i < n; i++) copy[i] = __vesk_enum_dup(src[i]);
    return copy;
}

void __vesk_array_free_enums(void *data) {
    if (!data) return;
    int64_t n = vesk_array_count(data);
    void **items = (void **)data;
    for (int64_t i = 0; i < n; i++) __vesk_enum_free(items[i]);
    free(vesk_array_header(data));
}
