/* Text lists: a growable list of owned strings behind one handle. The list
 * keeps copies of what it is given; __vesk_strs_get lends an element. */
#include "vesk_rt.h"

/* The first `len` of the `cap` slots each hold a non-null string the list must free. `items` is
   NULL until the first push. */
typedef struct VeskStrs {
    int64_t len;
    int64_t cap;
    char **items;
} VeskStrs;

void *__vesk_strs_new(void) {
    VeskStrs *list = (VeskStrs *)vesk_xmalloc(sizeof *list);
    list->len = 0;
    list->cap = 0;
    list->items = NULL;
    return list;
}

static VeskStrs *strs(void *list) {
    if (!list) vesk_fatal("use of a missing text list");
    return (VeskStrs *)list;
}

static void check_index(const VeskStrs *list, int64_t index) {
    if (index < 0 || index >= list->len)
        vesk_fatal("index %lld out of bounds for a text list of length %lld", (long long)index,
                   (long long)list->len);
}

void __vesk_strs_push(void *handle, const char *text) {
    VeskStrs *list = strs(handle);
    /* Capacity goes 0, 8, 16, 32, so the ninth push is the first to move an existing array. */
    if (list->len == list->cap) {
        int64_t cap = list->cap ? list->cap * 2 : 8;
        list->items = (char **)vesk_xrealloc(list->items,
                                             vesk_size_mul_add((size_t)cap, sizeof(char *), 0));
        list->cap = cap;
    }
    list->items[list->len++] = vesk_xstrdup(text ? text : "");
}

int64_t __vesk_strs_len(void *handle) {
    /* A missing list counts as empty here, whereas push, get and set end the program. */
    return handle ? ((VeskStrs *)handle)->len : 0;
}

const char *__vesk_strs_get(void *handle, int64_t index) {
    VeskStrs *list = strs(handle);
    check_index(list, index);
    /* The pointer is good until this element is set or the list is freed. A push may move the
       array but not the strings. */
    return list->items[index];
}

void __vesk_strs_set(void *handle, int64_t index, const char *text) {
    VeskStrs *list = strs(handle);
    check_index(list, index);
    /* Copied before the old string is freed, because `text` may be that very string, lent by
       __vesk_strs_get. */
    char *copy = vesk_xstrdup(text ? text : "");
    free(list->items[index]);
    list->items[index] = copy;
}

void __vesk_strs_free(void *handle) {
    VeskStrs *list = (VeskStrs *)handle;
    if (!list) return;
    for (int64_t i = 0; i < list->len; i++) free(list->items[i]);
    free(list->items);
    free(list);
}
