/* Values of enums with payloads: a variant index and an optional integer or
 * string payload. The record owns its string; __vesk_enum_data_s lends it. */
#include "vesk_rt.h"

enum { PAYLOAD_NONE = 0, PAYLOAD_INT = 1, PAYLOAD_TEXT = 2 };

typedef struct VeskEnum {
    int32_t tag;
    int32_t kind;
    int32_t value;
    char *text;
} VeskEnum;

static VeskEnum *new_enum(int32_t tag, int32_t kind) {
    VeskEnum *e = (VeskEnum *)vesk_xmalloc(sizeof *e);
    e->tag = tag;
    e->kind = kind;
    e->value = 0;
    e->text = NULL;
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

void __vesk_enum_free(void *value) {
    VeskEnum *e = (VeskEnum *)value;
    if (!e) return;
    free(e->text);
    free(e);
}
