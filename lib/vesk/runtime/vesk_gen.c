/* Generation headers of structs.
 *
 * Every heap struct sits behind a 16-byte header: word 0 is its generation,
 * word 1 the block's size class with a freed mark. Generated code records a
 * reference's generation and compares it with ptr-16 before each read, so
 * the header of a released struct must stay readable: released blocks are
 * never returned to malloc but kept on per-size free lists and reused for
 * later structs of the same size class. The memory kept is therefore bounded
 * by the peak number of live structs; the lists stay reachable from here
 * and from each thread's own cache. */
#include "vesk_rt.h"

#include <stdatomic.h>
#include <stdbool.h>
#ifndef __wasm__
#include <pthread.h>
#endif

/* Per-thread counter of stack generations (read and bumped by generated
 * code when it reserves a struct on the stack). */
_Thread_local int64_t __vesk_gen_stack_counter = 0;

enum {
    GEN_HEADER = 16,
    GEN_SMALL_STEP = 16,
    GEN_SMALL_CLASSES = 64,               /* 16, 32, ... 1024 bytes */
    GEN_LARGE_CLASSES = 54,               /* 2048, 4096, ... */
    GEN_CLASSES = GEN_SMALL_CLASSES + GEN_LARGE_CLASSES,
};

#define GEN_FREED_MARK ((uint64_t)1 << 63)

typedef struct GenBlock {
    int64_t generation;
    uint64_t size_word; /* class capacity; top bit set while on a free list */
    struct GenBlock *next_free; /* first data word, only while freed */
} GenBlock;

static GenBlock *free_lists[GEN_CLASSES];
static atomic_flag free_lists_lock = ATOMIC_FLAG_INIT;

static void lock_lists(void) {
    while (atomic_flag_test_and_set_explicit(&free_lists_lock, memory_order_acquire)) {
    }
}

static void unlock_lists(void) {
    atomic_flag_clear_explicit(&free_lists_lock, memory_order_release);
}

/* Each thread keeps a few released blocks of every class for itself, so the
 * release-then-reserve of a loop takes no lock; beyond that, and when the
 * thread ends, its blocks go to the shared lists. A thread whose cache cannot
 * be registered for its end uses the shared lists only. */
enum { GEN_CACHE_LIMIT = 64 };

typedef struct {
    GenBlock *head[GEN_CLASSES];
    uint32_t count[GEN_CLASSES];
    bool registered, unusable;
} GenCache;

static _Thread_local GenCache gen_cache;

static void flush_cache(void *arg) {
    GenCache *cache = (GenCache *)arg;
    lock_lists();
    for (int cls = 0; cls < GEN_CLASSES; cls++) {
        while (cache->head[cls]) {
            GenBlock *block = cache->head[cls];
            cache->head[cls] = block->next_free;
            block->next_free = free_lists[cls];
            free_lists[cls] = block;
        }
        cache->count[cls] = 0;
    }
    unlock_lists();
}

#ifdef __wasm__
/* A wasm module runs on one thread, which lasts as long as the module. */
static bool cache_usable(GenCache *cache) {
    (void)cache;
    (void)flush_cache;
    return true;
}
#else
static pthread_key_t cache_key;
static bool cache_key_made;
static pthread_once_t cache_key_once = PTHREAD_ONCE_INIT;

static void make_cache_key(void) {
    cache_key_made = pthread_key_create(&cache_key, flush_cache) == 0;
}

static bool cache_usable(GenCache *cache) {
    if (cache->registered) return true;
    if (cache->unusable) return false;
    pthread_once(&cache_key_once, make_cache_key);
    if (cache_key_made && pthread_setspecific(cache_key, cache) == 0) {
        cache->registered = true;
        return true;
    }
    cache->unusable = true;
    return false;
}
#endif

/* Size class of a request: its index and the data capacity it stands for. */
static int size_class(uint64_t size, uint64_t *capacity) {
    if (size < sizeof(void *)) size = sizeof(void *);
    if (size <= (uint64_t)GEN_SMALL_STEP * GEN_SMALL_CLASSES) {
        uint64_t index = (size + GEN_SMALL_STEP - 1) / GEN_SMALL_STEP;
        *capacity = index * GEN_SMALL_STEP;
        return (int)index - 1;
    }
    uint64_t cap = (uint64_t)GEN_SMALL_STEP * GEN_SMALL_CLASSES * 2;
    int index = GEN_SMALL_CLASSES;
    while (cap < size) {
        if (index + 1 >= GEN_CLASSES) vesk_oom();
        cap *= 2;
        index++;
    }
    *capacity = cap;
    return index;
}

void *__vesk_gen_alloc(int64_t size) {
    if (size < 0) vesk_fatal("negative struct size %lld", (long long)size);
    uint64_t capacity = 0;
    int cls = size_class((uint64_t)size, &capacity);

    GenBlock *block = gen_cache.head[cls];
    if (block) {
        gen_cache.head[cls] = block->next_free;
        gen_cache.count[cls]--;
    } else {
        lock_lists();
        block = free_lists[cls];
        if (block) free_lists[cls] = block->next_free;
        unlock_lists();
    }

    if (block) {
        /* The generation was bumped when the block was released, so every
         * reference taken to its previous occupant stays stale. */
        block->size_word = capacity;
    } else {
        if (capacity > SIZE_MAX - GEN_HEADER) vesk_oom();
        block = (GenBlock *)vesk_xmalloc((size_t)capacity + GEN_HEADER);
        block->generation = 1;
        block->size_word = capacity;
    }
    char *data = (char *)block + GEN_HEADER;
    memset(data, 0, (size_t)capacity);
    return data;
}

int64_t __vesk_gen_of(void *ptr) {
    if (!ptr) return 0;
    return ((GenBlock *)((char *)ptr - GEN_HEADER))->generation;
}

void __vesk_gen_free(void *ptr) {
    if (!ptr) return;
    GenBlock *block = (GenBlock *)((char *)ptr - GEN_HEADER);
    if (block->size_word & GEN_FREED_MARK) {
        fflush(stdout);
        fprintf(stderr, "vesk: struct released twice (generation %lld)\n",
                (long long)block->generation);
        abort();
    }
    uint64_t capacity = 0;
    int cls = size_class(block->size_word, &capacity);
    block->generation++;
    block->size_word = capacity | GEN_FREED_MARK;

    if (gen_cache.count[cls] < GEN_CACHE_LIMIT && cache_usable(&gen_cache)) {
        block->next_free = gen_cache.head[cls];
        gen_cache.head[cls] = block;
        gen_cache.count[cls]++;
        return;
    }
    lock_lists();
    block->next_free = free_lists[cls];
    free_lists[cls] = block;
    unlock_lists();
}

_Noreturn void __vesk_gen_stale(int64_t recorded, int64_t current, const char *function,
                                const char *variable) {
    fflush(stdout);
    fprintf(stderr,
            "vesk: stale reference: '%s' in function '%s' points to a struct that was released "
            "(generation %lld recorded, now %lld)\n",
            variable ? variable : "?", function ? function : "?", (long long)recorded,
            (long long)current);
    abort();
}
