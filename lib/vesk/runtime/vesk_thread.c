/* Threads of spawned calls and the slicing of parallel loops.
 *
 * A spawned call runs an entry function `int64_t entry(void *args)` on a
 * thread of its own; the task keeps the thread until it is joined, and the
 * join hands back what the entry function returned. A task may be awaited
 * more than once: every join after the first gives the same value. A task
 * started with a release function owns the value its entry function handed
 * back (a string, a heap struct) and releases it when the task is freed, so
 * every await may read it and none has to free it. A task is counted: every
 * array, field or closure that holds it holds a reference. VESK_THREADS
 * bounds how many spawned calls run at once.
 *
 * `__vesk_parallel_for` splits [start, end) into contiguous slices, one per
 * worker, and calls the loop function once per slice with a private copy of
 * the capture block whose first two words hold the slice's bounds. The slices
 * cover the range exactly once; the call returns after every slice is done. */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <stdatomic.h>
#include <unistd.h>

#include "vesk_rt.h"

/* Set before the first thread starts and never cleared: from then on a
   replaced module variable's text may still be read by another thread. */
static atomic_int vesk_threads_started;

int vesk_threads_begun(void);
int vesk_threads_begun(void) { return atomic_load(&vesk_threads_started); }

typedef int64_t (*VeskEntry)(void *);
typedef void (*VeskRelease)(void *);

/* A task begins with the header of a closure record: [0] unused, [8] the
 * reference count, [16] the function that finishes the task when the last
 * reference goes (joins it and releases its answer). Arrays, fields and
 * captures hold tasks as they hold closures, through __vesk_closure_retain
 * and __vesk_closure_release; __vesk_thread_free is that release too. */
typedef struct VeskTask {
    void *unused;
    int64_t refs;
    void (*finish)(void *);
    pthread_t thread;
    VeskEntry entry;
    void *args;
    int64_t result;
    VeskRelease release;
    /* Holders on several threads may await one task: the join happens once,
     * under the lock, and every later await reads the same result. */
    pthread_mutex_t lock;
    int joined;
} VeskTask;

/* Turns: at most VESK_THREADS spawned calls run at once (by default one per
 * online processor); the others wait for a turn. A call that waits for
 * another (an await, a channel) gives its turn away meanwhile and takes one
 * again after, so no number of turns can make waiting calls block each
 * other. The main thread never needs a turn. */
static pthread_mutex_t vesk_turn_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t vesk_turn_free = PTHREAD_COND_INITIALIZER;
static int64_t vesk_turns_taken;
static int64_t vesk_turn_cap;
static _Thread_local int vesk_holds_turn;

static int64_t vesk_worker_count(void);

static void vesk_turn_take(void) {
    pthread_mutex_lock(&vesk_turn_lock);
    if (vesk_turn_cap == 0) vesk_turn_cap = vesk_worker_count();
    while (vesk_turns_taken >= vesk_turn_cap) pthread_cond_wait(&vesk_turn_free, &vesk_turn_lock);
    vesk_turns_taken++;
    pthread_mutex_unlock(&vesk_turn_lock);
    vesk_holds_turn = 1;
}

static void vesk_turn_give(void) {
    vesk_holds_turn = 0;
    pthread_mutex_lock(&vesk_turn_lock);
    vesk_turns_taken--;
    pthread_cond_signal(&vesk_turn_free);
    pthread_mutex_unlock(&vesk_turn_lock);
}

/* Around a wait for another thread: whether a turn was given away, to be
 * taken back with vesk_wait_end. Channels call these (weakly: without tasks
 * there are no turns). */
int vesk_wait_begin(void);
void vesk_wait_end(int gave);

int vesk_wait_begin(void) {
    if (!vesk_holds_turn) return 0;
    vesk_turn_give();
    return 1;
}

void vesk_wait_end(int gave) {
    if (gave) vesk_turn_take();
}

static void *vesk_task_main(void *raw) {
    VeskTask *task = (VeskTask *)raw;
    vesk_turn_take();
    /* Written before the thread ends; pthread_join orders it before the
     * joiner's read. */
    task->result = task->entry(task->args);
    vesk_turn_give();
    return NULL;
}

static void vesk_task_finish(void *handle);

void *__vesk_thread_spawn_owning(void *entry, void *args, void *release) {
    VeskTask *task = (VeskTask *)vesk_xcalloc(1, sizeof(VeskTask));
    task->refs = 1;
    task->finish = vesk_task_finish;
    task->entry = (VeskEntry)entry;
    task->args = args;
    task->release = (VeskRelease)release;
    int rc = pthread_mutex_init(&task->lock, NULL);
    if (rc != 0) vesk_fatal("cannot make a task's lock (error %d)", rc);
    atomic_store(&vesk_threads_started, 1);
    rc = pthread_create(&task->thread, NULL, vesk_task_main, task);
    if (rc != 0) vesk_fatal("cannot start a thread (error %d)", rc);
    return task;
}

void *__vesk_thread_spawn(void *entry, void *args) { return __vesk_thread_spawn_owning(entry, args, NULL); }

int64_t __vesk_thread_join(void *handle) {
    if (!handle) vesk_fatal("await of a task that does not exist");
    VeskTask *task = (VeskTask *)handle;
    int gave = vesk_wait_begin();
    pthread_mutex_lock(&task->lock);
    if (!task->joined) {
        int rc = pthread_join(task->thread, NULL);
        if (rc != 0) vesk_fatal("cannot join a thread (error %d)", rc);
        task->joined = 1;
    }
    int64_t result = task->result;
    pthread_mutex_unlock(&task->lock);
    vesk_wait_end(gave);
    return result;
}

/* A task that was never awaited is joined first, so its thread neither
 * outlives the handle nor writes into freed memory. The record itself is
 * freed by whoever dropped the last reference. */
static void vesk_task_finish(void *handle) {
    VeskTask *task = (VeskTask *)handle;
    (void)__vesk_thread_join(task);
    if (task->release && task->result) task->release((void *)(intptr_t)task->result);
    pthread_mutex_destroy(&task->lock);
}

void __vesk_thread_free(void *handle) {
    if (!handle) return;
    VeskTask *task = (VeskTask *)handle;
    int64_t before = __atomic_fetch_sub(&task->refs, 1, __ATOMIC_ACQ_REL);
    if (before > 1) return;
    if (before < 1) vesk_fatal("task released more often than it was held");
    vesk_task_finish(task);
    free(task);
}

/* One more holder of the task (the closure retain does the same through the
 * shared header): it is freed when the last one releases it. */
void *__vesk_thread_retain(void *handle) {
    if (handle) __atomic_fetch_add(&((VeskTask *)handle)->refs, 1, __ATOMIC_RELAXED);
    return handle;
}

typedef struct VeskSlice {
    pthread_t thread;
    VeskEntry body;
    void *block;
    int started;
} VeskSlice;

static void *vesk_slice_main(void *raw) {
    VeskSlice *s = (VeskSlice *)raw;
    (void)s->body(s->block);
    return NULL;
}

/* VESK_THREADS (1 to 256) fixes the worker count; otherwise one per online
 * processor, at most 64. */
static int64_t vesk_worker_count(void) {
    const char *env = getenv("VESK_THREADS");
    if (env && *env) {
        char *end = NULL;
        long v = strtol(env, &end, 10);
        if (end && *end == '\0' && v >= 1 && v <= 256) return v;
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    if (n < 1) n = 1;
    if (n > 64) n = 64;
    return n;
}

void __vesk_parallel_for(int64_t start, int64_t end, void *body, void *block, int64_t size) {
    if (end <= start) return;
    if (size < 16) vesk_fatal("parallel loop block of %lld bytes", (long long)size);
    /* The span may exceed INT64_MAX (a negative start), so it is unsigned. */
    uint64_t span = (uint64_t)end - (uint64_t)start;
    uint64_t workers = (uint64_t)vesk_worker_count();
    if (workers > span) workers = span;
    VeskSlice *slices = (VeskSlice *)vesk_xcalloc((size_t)workers, sizeof(VeskSlice));
    uint64_t base = span / workers, extra = span % workers, lo = 0;
    for (uint64_t w = 0; w < workers; w++) {
        uint64_t len = base + (w < extra ? 1 : 0);
        int64_t *copy = (int64_t *)vesk_xmalloc((size_t)size);
        memcpy(copy, block, (size_t)size);
        copy[0] = (int64_t)((uint64_t)start + lo);
        copy[1] = (int64_t)((uint64_t)start + lo + len);
        lo += len;
        slices[w].body = (VeskEntry)body;
        slices[w].block = copy;
    }
    /* The last slice runs on the calling thread; a slice whose thread cannot
     * be started runs there too, after the others were started. */
    for (uint64_t w = 0; w + 1 < workers; w++) {
        atomic_store(&vesk_threads_started, 1);
        slices[w].started = pthread_create(&slices[w].thread, NULL, vesk_slice_main, &slices[w]) == 0;
    }
    (void)slices[workers - 1].body(slices[workers - 1].block);
    for (uint64_t w = 0; w + 1 < workers; w++) {
        if (!slices[w].started) (void)slices[w].body(slices[w].block);
    }
    for (uint64_t w = 0; w + 1 < workers; w++) {
        if (slices[w].started) {
            int rc = pthread_join(slices[w].thread, NULL);
            if (rc != 0) vesk_fatal("cannot join a thread (error %d)", rc);
        }
    }
    for (uint64_t w = 0; w < workers; w++) free(slices[w].block);
    free(slices);
}

/* String module variables read and replaced while threads may run beside:
 * every read copies the text under one lock, and every replacement swaps
 * the text under it, so no thread holds a text outside the lock and the
 * replaced one is freed at once. Before the first thread starts there is no
 * other reader, so the lock is skipped (the flag is set before any thread is
 * created and never cleared). */
static pthread_mutex_t vesk_global_text_lock = PTHREAD_MUTEX_INITIALIZER;

static int global_text_lock(void) {
    if (!atomic_load_explicit(&vesk_threads_started, memory_order_relaxed)) return 0;
    pthread_mutex_lock(&vesk_global_text_lock);
    return 1;
}

static void global_text_unlock(int locked) {
    if (locked) pthread_mutex_unlock(&vesk_global_text_lock);
}

/* A copy of the variable's text of the caller's own; null stays null. */
char *__vesk_global_str_copy(char *const *slot) {
    if (!slot) vesk_fatal("read of a module variable that does not exist");
    int locked = global_text_lock();
    const char *text = *slot;
    size_t n = text ? strlen(text) : 0;
    char *copy = text ? (char *)malloc(n + 1) : NULL;
    if (copy) memcpy(copy, text, n + 1);
    global_text_unlock(locked);
    if (text && !copy) vesk_oom();
    return copy;
}

/* Puts `text` (the variable's own from now on) in place of the old text,
 * which is freed. */
void __vesk_global_str_set(char **slot, char *text) {
    if (!slot) vesk_fatal("write of a module variable that does not exist");
    int locked = global_text_lock();
    char *old = *slot;
    *slot = text;
    global_text_unlock(locked);
    free(old);
}
