/* Answers of runtime functions that a std module declares `extern`. A program
 * copies the text or array such a function returns as soon as the call is
 * made and never frees what it was given: the C side keeps it. So each answer
 * is kept here until a few later ones have been handed out, then freed; what
 * is kept at the end is still reachable, not lost. One ring per runtime file
 * (everything here is static), guarded for the files that run on threads. */
#ifndef VESK_KEPT_H
#define VESK_KEPT_H

#include <pthread.h>
#include <stdlib.h>

#include "vesk_rt.h"

#define VESK_KEPT_SLOTS 64

typedef struct {
    void *value;
    void (*release)(void *);
} VeskKept;

static VeskKept vesk_kept_ring[VESK_KEPT_SLOTS];
static unsigned vesk_kept_next;
static pthread_mutex_t vesk_kept_lock = PTHREAD_MUTEX_INITIALIZER;

VESK_UNUSED static void *vesk_keep(void *value, void (*release)(void *)) {
    pthread_mutex_lock(&vesk_kept_lock);
    VeskKept old = vesk_kept_ring[vesk_kept_next];
    vesk_kept_ring[vesk_kept_next] = (VeskKept){value, release};
    vesk_kept_next = (vesk_kept_next + 1) % VESK_KEPT_SLOTS;
    pthread_mutex_unlock(&vesk_kept_lock);
    if (old.value) old.release(old.value);
    return value;
}

/* A malloc'd text. */
VESK_UNUSED static char *vesk_kept_text(char *text) { return (char *)vesk_keep(text, free); }

VESK_UNUSED static void vesk_kept_free_array(void *data) { free(vesk_array_header(data)); }

/* An array of plain elements (bytes, numbers) from vesk_array_alloc. */
VESK_UNUSED static void *vesk_kept_array(void *data) { return vesk_keep(data, vesk_kept_free_array); }

VESK_UNUSED static void vesk_kept_free_texts(void *data) {
    char **texts = (char **)data;
    for (int64_t i = 0; i < vesk_array_count(data); ++i) free(texts[i]);
    free(vesk_array_header(data));
}

/* An array of malloc'd texts. */
VESK_UNUSED static void *vesk_kept_texts(void *data) { return vesk_keep(data, vesk_kept_free_texts); }

#endif
