/* Channels of 64-bit words between threads: a ring buffer with a capacity,
 * guarded by one mutex, with one condition for "not empty" and one for "not
 * full". A send blocks while the buffer is full, a receive while it is empty.
 * After close, receivers drain what is buffered and then get 0; a send on a
 * closed channel ends the program. A capacity below 1 is taken as 1. */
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

void __vesk_chan_send(void *handle, int64_t value) {
    VeskChan *c = vesk_chan(handle, "send");
    pthread_mutex_lock(&c->lock);
    while (!c->closed && c->count == c->cap) pthread_cond_wait(&c->not_full, &c->lock);
    if (c->closed) {
        pthread_mutex_unlock(&c->lock);
        vesk_fatal("send on a closed channel");
    }
    c->items[(c->head + c->count) % c->cap] = value;
    c->count++;
    pthread_cond_signal(&c->not_empty);
    pthread_mutex_unlock(&c->lock);
}

int64_t __vesk_chan_recv(void *handle) {
    VeskChan *c = vesk_chan(handle, "receive");
    pthread_mutex_lock(&c->lock);
    while (!c->closed && c->count == 0) pthread_cond_wait(&c->not_empty, &c->lock);
    int64_t value = 0;
    if (c->count > 0) {
        value = c->items[c->head];
        c->head = (c->head + 1) % c->cap;
        c->count--;
        pthread_cond_signal(&c->not_full);
    }
    pthread_mutex_unlock(&c->lock);
    return value;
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

/* The owner frees the channel once no thread uses it any more. */
void __vesk_chan_free(void *handle) {
    if (!handle) return;
    VeskChan *c = (VeskChan *)handle;
    pthread_cond_destroy(&c->not_full);
    pthread_cond_destroy(&c->not_empty);
    pthread_mutex_destroy(&c->lock);
    free(c->items);
    free(c);
}
