/* Channels of 64-bit words between threads: a ring buffer with a capacity,
 * guarded by one mutex, with one condition for "not empty" and one for "not
 * full". A send blocks while the buffer is full, a receive while it is empty.
 * After close, receivers drain what is buffered and then get the zero of the
 * element type (0, 0.0, a new empty string); a send on a closed channel ends
 * the program. A capacity below 1 is taken as 1.
 *
 * Words carry integers, or the bits of a double. A string channel stores a
 * copy of each string sent (the sender keeps its own); a receive hands that
 * copy to the receiver, and freeing the channel releases the ones nobody
 * received.
 *
 * A struct channel carries malloc'd copies that the channel owns: a receive
 * moves the fields into the receiver's struct and frees the copy, and
 * freeing the channel releases the copies nobody received with the struct's
 * drop function. */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>

#include "vesk_rt.h"

typedef struct VeskChan {
    pthread_mutex_t lock;
    pthread_cond_t not_empty;
    pthread_cond_t not_full;
    int64_t *items;
    int64_t cap;
    int64_t head;
    int64_t count;
    int closed;
    int holds_strings;
    int holds_structs;
    void (*drop_item)(void *);
    /* Set for a channel of counted values (Json): gives back the
     * references nobody received. */
    void (*release_item)(void *);
    /* Holders beyond the first (arrays and structs that copied the handle). */
    int64_t extra_refs;
} VeskChan;

void *__vesk_chan_new(int64_t capacity) {
    if (capacity < 1) capacity = 1;
    if ((uint64_t)capacity > SIZE_MAX / sizeof(int64_t)) vesk_oom();
    VeskChan *c = (VeskChan *)vesk_xcalloc(1, sizeof(VeskChan));
    c->items = (int64_t *)vesk_xmalloc((size_t)capacity * sizeof(int64_t));
    c->cap = capacity;
    if (pthread_mutex_init(&c->lock, NULL) != 0 || pthread_cond_init(&c->not_empty, NULL) != 0 ||
        pthread_cond_init(&c->not_full, NULL) != 0) {
        vesk_fatal("cannot create a channel");
    }
    return c;
}

static VeskChan *vesk_chan(void *handle, const char *what) {
    if (!handle) vesk_fatal("%s on a channel that does not exist", what);
    return (VeskChan *)handle;
}

/* A spawned call that waits gives its turn to run away meanwhile (see
 * vesk_thread.c), so that the call it waits for can run. */
extern int vesk_wait_begin(void) __attribute__((weak));
extern void vesk_wait_end(int gave) __attribute__((weak));

static int chan_wait_begin(void) { return vesk_wait_begin ? vesk_wait_begin() : 0; }
static void chan_wait_end(int gave) {
    if (gave && vesk_wait_end) vesk_wait_end(gave);
}

/* Blocks until there is room; ends the program on a closed channel. */
static void chan_put(VeskChan *c, int64_t value) {
    int gave = 0;
    pthread_mutex_lock(&c->lock);
    while (!c->closed && c->count == c->cap) {
        if (!gave) gave = chan_wait_begin();
        pthread_cond_wait(&c->not_full, &c->lock);
    }
    if (c->closed) {
        pthread_mutex_unlock(&c->lock);
        vesk_fatal("send on a closed channel");
    }
    c->items[(c->head + c->count) % c->cap] = value;
    c->count++;
    pthread_cond_signal(&c->not_empty);
    pthread_mutex_unlock(&c->lock);
    chan_wait_end(gave);
}

/* Blocks until a word arrives or the channel is closed and drained; 0 then. */
static int chan_take(VeskChan *c, int64_t *value) {
    int gave = 0;
    pthread_mutex_lock(&c->lock);
    while (!c->closed && c->count == 0) {
        if (!gave) gave = chan_wait_begin();
        pthread_cond_wait(&c->not_empty, &c->lock);
    }
    int got = 0;
    if (c->count > 0) {
        *value = c->items[c->head];
        c->head = (c->head + 1) % c->cap;
        c->count--;
        got = 1;
        pthread_cond_signal(&c->not_full);
    }
    pthread_mutex_unlock(&c->lock);
    chan_wait_end(gave);
    return got;
}

void __vesk_chan_send(void *handle, int64_t value) { chan_put(vesk_chan(handle, "send"), value); }

int64_t __vesk_chan_recv(void *handle) {
    int64_t value = 0;
    return chan_take(vesk_chan(handle, "receive"), &value) ? value : 0;
}

void __vesk_chan_send_f64(void *handle, double value) {
    int64_t bits;
    memcpy(&bits, &value, sizeof bits);
    chan_put(vesk_chan(handle, "send"), bits);
}

double __vesk_chan_recv_f64(void *handle) {
    int64_t bits = 0;
    if (!chan_take(vesk_chan(handle, "receive"), &bits)) return 0.0;
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

/* The channel stores its own copy; a null string travels as null. */
void __vesk_chan_send_str(void *handle, const char *value) {
    VeskChan *c = vesk_chan(handle, "send");
    char *copy = value ? vesk_xstrdup(value) : NULL;
    pthread_mutex_lock(&c->lock);
    c->holds_strings = 1;
    pthread_mutex_unlock(&c->lock);
    chan_put(c, (int64_t)(intptr_t)copy);
}

/* The receiver owns the string it gets. */
char *__vesk_chan_recv_str(void *handle) {
    int64_t word = 0;
    if (!chan_take(vesk_chan(handle, "receive"), &word)) return vesk_xstrdup("");
    return (char *)(intptr_t)word;
}

void __vesk_chan_send_struct(void *handle, void *value, void *drop) {
    VeskChan *c = vesk_chan(handle, "send");
    void (*drop_fn)(void *);
    memcpy(&drop_fn, &drop, sizeof drop_fn); /* function address passed as ptr */
    pthread_mutex_lock(&c->lock);
    c->holds_structs = 1;
    c->drop_item = drop_fn;
    pthread_mutex_unlock(&c->lock);
    chan_put(c, (int64_t)(intptr_t)value);
}

/* Moves the struct received into `dst` (`size` bytes); a closed, drained
 * channel leaves every field zero. */
void __vesk_chan_recv_struct(void *handle, void *dst, int64_t size) {
    if (size < 0) vesk_fatal("receive of a struct of %lld bytes", (long long)size);
    int64_t word = 0;
    if (!chan_take(vesk_chan(handle, "receive"), &word) || !word) {
        memset(dst, 0, (size_t)size);
        return;
    }
    void *item = (void *)(intptr_t)word;
    memcpy(dst, item, (size_t)size);
    free(item);
}

int64_t __vesk_chan_len(void *handle) {
    VeskChan *c = vesk_chan(handle, "len");
    pthread_mutex_lock(&c->lock);
    int64_t n = c->count;
    pthread_mutex_unlock(&c->lock);
    return n;
}

/* Wakes every blocked sender and receiver; closing twice is harmless. */
void __vesk_chan_close(void *handle) {
    VeskChan *c = vesk_chan(handle, "close");
    pthread_mutex_lock(&c->lock);
    c->closed = 1;
    pthread_cond_broadcast(&c->not_empty);
    pthread_cond_broadcast(&c->not_full);
    pthread_mutex_unlock(&c->lock);
}

/* One more holder of the channel: the last release frees it. */
void *__vesk_chan_retain(void *handle) {
    if (handle) __atomic_fetch_add(&((VeskChan *)handle)->extra_refs, 1, __ATOMIC_RELAXED);
    return handle;
}

/* The owner frees the channel once no thread uses it any more. */
void __vesk_chan_free(void *handle) {
    if (!handle) return;
    VeskChan *c = (VeskChan *)handle;
    if (__atomic_load_n(&c->extra_refs, __ATOMIC_ACQUIRE) > 0 &&
        __atomic_fetch_sub(&c->extra_refs, 1, __ATOMIC_ACQ_REL) > 0) {
        return;
    }
    pthread_cond_destroy(&c->not_full);
    pthread_cond_destroy(&c->not_empty);
    pthread_mutex_destroy(&c->lock);
    if (c->holds_strings) {
        for (int64_t k = 0; k < c->count; k++) free((char *)(intptr_t)c->items[(c->head + k) % c->cap]);
    }
    if (c->holds_structs) {
        for (int64_t k = 0; k < c->count; k++) {
            void *item = (void *)(intptr_t)c->items[(c->head + k) % c->cap];
            if (item && c->drop_item) c->drop_item(item);
            free(item);
        }
    }
    if (c->release_item) {
        for (int64_t k = 0; k < c->count; k++) {
            void *item = (void *)(intptr_t)c->items[(c->head + k) % c->cap];
            if (item) c->release_item(item);
        }
    }
    free(c->items);
    free(c);
}

/* A channel of counted values (Json): a send takes a reference of the
 * channel's own with `retain` (the sender keeps its handle), a receive
 * hands that reference to the receiver, and freeing the channel gives back
 * the ones nobody received with `release`. Both are function addresses
 * passed as pointers. */
void __vesk_chan_send_held(void *handle, void *value, void *retain, void *release) {
    VeskChan *c = vesk_chan(handle, "send");
    void *(*retain_fn)(void *);
    void (*release_fn)(void *);
    memcpy(&retain_fn, &retain, sizeof retain_fn);
    memcpy(&release_fn, &release, sizeof release_fn);
    if (!retain_fn || !release_fn) vesk_fatal("a counted channel value without its retain and release");
    pthread_mutex_lock(&c->lock);
    c->release_item = release_fn;
    pthread_mutex_unlock(&c->lock);
    chan_put(c, (int64_t)(intptr_t)(value ? retain_fn(value) : NULL));
}

/* A channel of copied values (arrays of numbers): the sender hands over a
 * copy made for the channel, which goes to a receiver, or back with
 * `release` when the channel is freed with it unreceived. */
void __vesk_chan_send_owned(void *handle, void *value, void *release) {
    VeskChan *c = vesk_chan(handle, "send");
    void (*release_fn)(void *);
    memcpy(&release_fn, &release, sizeof release_fn);
    if (!release_fn) vesk_fatal("a copied channel value without its release");
    pthread_mutex_lock(&c->lock);
    c->release_item = release_fn;
    pthread_mutex_unlock(&c->lock);
    chan_put(c, (int64_t)(intptr_t)value);
}

/* The receiver's own reference; null once the channel is closed and drained. */
void *__vesk_chan_recv_held(void *handle) {
    int64_t word = 0;
    if (!chan_take(vesk_chan(handle, "receive"), &word)) return NULL;
    return (void *)(intptr_t)word;
}
