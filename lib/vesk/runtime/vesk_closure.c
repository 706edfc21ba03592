/* Closure records: [0] body function, [8] reference count, [16] environment
 * drop function, [24...] captures. The count is atomic because closures may
 * be shared with spawned threads. Tasks begin with the same three words
 * (vesk_thread.c), so the retain and the release serve them too. */
#include "vesk_rt.h"

typedef struct VeskClosure {
    void *body;
    int64_t refs;
    void (*drop_env)(void *);
} VeskClosure;

void *__vesk_closure_retain(void *closure) {
    if (!closure) return NULL;
    __atomic_fetch_add(&((VeskClosure *)closure)->refs, 1, __ATOMIC_RELAXED);
    return closure;
}

/* The last reference releases the captures, then the record. */
void __vesk_closure_release(void *closure) {
    if (!closure) return;
    VeskClosure *c = (VeskClosure *)closure;
    int64_t before = __atomic_fetch_sub(&c->refs, 1, __ATOMIC_ACQ_REL);
    if (before > 1) return;
    if (before < 1) vesk_fatal("closure released more often than it was retained");
    if (c->drop_env) c->drop_env(c);
    free(c);
}

/* Arrays of closures (and of tasks, which share their header) hold a
 * reference per element: a copy takes another reference to each. */
void *__vesk_array_dup_closures(void *data) {
    if (!data) return NULL;
    int64_t n = vesk_array_count(data);
    void **src = (void **)data;
    void **copy = (void **)vesk_array_alloc(n, sizeof(void *));
    for (int64_t i = 0; i < n; i++) copy[i] = __vesk_closure_retain(src[i]);
    return copy;
}

void __vesk_array_free_closures(void *data) {
    if (!data) return;
    int64_t n = vesk_array_count(data);
    void **items = (void **)data;
    for (int64_t i = 0; i < n; i++) __vesk_closure_release(items[i]);
    free(vesk_array_header(data));
}

/* A copy of the cell of an optional scalar (`size` bytes, released with
 * free); null stays null. */
void *__vesk_cell_dup(const void *cell, int64_t size) {
    if (!cell) return NULL;
    if (size < 1) vesk_fatal("copy of a cell of %lld bytes", (long long)size);
    void *d = vesk_xmalloc((size_t)size);
    memcpy(d, cell, (size_t)size);
    return d;
}
