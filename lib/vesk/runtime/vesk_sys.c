/* Formatting, clocks, program arguments, environment, exit, random numbers
 * and sorting. */
/* X/Open for the alternate signal stack. */
#define _XOPEN_SOURCE 700
#include "vesk_rt.h"

#include <errno.h>
#include <stdatomic.h>
#include <time.h>

/* "{}" takes the next argument; "{{" and "}}" print one brace. A "{}" with
 * no argument left (a null one) stays as written. */
char *__vesk_format(const char *fmt, const char *a, const char *b, const char *c, const char *d) {
    if (!fmt) return vesk_xstrdup("");
    const char *args[4] = {a, b, c, d};
    int next = 0;
    size_t cap = strlen(fmt) + 1;
    for (int i = 0; i < 4; i++)
        if (args[i]) cap += strlen(args[i]);
    char *out = (char *)vesk_xmalloc(cap);
    size_t len = 0;
    for (const char *p = fmt; *p != '\0'; p++) {
        if (p[0] == '{' && p[1] == '{') {
            out[len++] = '{';
            p++;
        } else if (p[0] == '}' && p[1] == '}') {
            out[len++] = '}';
            p++;
        } else if (p[0] == '{' && p[1] == '}' && next < 4 && args[next]) {
            size_t n = strlen(args[next]);
            memcpy(out + len, args[next], n);
            len += n;
            next++;
            p++;
        } else {
            out[len++] = *p;
        }
    }
    out[len] = '\0';
    return out;
}

char *__vesk_i_to_s(int64_t value) {
    char buf[32];
    snprintf(buf, sizeof buf, "%lld", (long long)value);
    return vesk_xstrdup(buf);
}

/* 128-bit integers: vesk_rt.h makes their digits. */
char *__vesk_u128_to_s(unsigned __int128 value) { return vesk_u128_text(value); }

char *__vesk_i128_to_s(__int128 value) { return vesk_i128_text(value); }

/* The same text as print gives for a double. */
char *__vesk_f_to_s(double value) {
    char buf[64];
    snprintf(buf, sizeof buf, "%g", value);
    return vesk_xstrdup(buf);
}

char *__vesk_b_to_s(int64_t value) {
    return vesk_xstrdup(value ? "true" : "false");
}

static int64_t clock_ms(clockid_t clock) {
    struct timespec ts;
    if (clock_gettime(clock, &ts) != 0) return 0;
    return (int64_t)ts.tv_sec * 1000 + (int64_t)(ts.tv_nsec / 1000000);
}

int64_t __vesk_time_mono_ms(void) {
    return clock_ms(CLOCK_MONOTONIC);
}

int64_t __vesk_time_wall_ms(void) {
    return clock_ms(CLOCK_REALTIME);
}

void __vesk_sleep_ms(int64_t ms) {
    if (ms <= 0) return;
    struct timespec ts = {.tv_sec = (time_t)(ms / 1000), .tv_nsec = (long)(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

/* Fatal signals. A program that dies of one keeps what it printed: the
 * handler, on a stack of its own so that it runs after a stack overflow too,
 * flushes standard output, names the fault on standard error and lets the
 * signal end the process as it would have (the caller still sees it). A
 * handler installed before main (a sanitizer's) keeps its signal. */
#if defined(__linux__) && !defined(__wasm__)
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__GLIBC__)
/* The dying thread may hold the stream's lock: flush without taking it. */
extern int fflush_unlocked(FILE *stream);
#define VESK_FLUSH_FOR_SIGNAL(f) fflush_unlocked(f)
#else
#define VESK_FLUSH_FOR_SIGNAL(f) fflush(f)
#endif

static char fatal_stack[64 * 1024];
/* The main thread's stack: its top (near main's frame) and how far it may grow. */
static uintptr_t stack_top;
static uintptr_t stack_room;

static void fatal_write(const char *text) {
    size_t n = strlen(text);
    while (n > 0) {
        ssize_t w = write(2, text, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        text += w;
        n -= (size_t)w;
    }
}

/* A fault just beyond the stack's reach, where its guard page sits. */
static int is_stack_overflow(const siginfo_t *info) {
    uintptr_t addr = (uintptr_t)info->si_addr;
    if (stack_top == 0 || addr >= stack_top) return 0;
    uintptr_t slack = (uintptr_t)1 << 20;
    return stack_top - addr <= stack_room + slack && stack_top - addr >= stack_room / 2;
}

static const char *fatal_reason(int sig, const siginfo_t *info) {
    switch (sig) {
    case SIGSEGV:
        if (is_stack_overflow(info)) return "stack overflow: the calls went too deep (endless recursion?)";
        return "segmentation fault: it read or wrote memory it does not own";
    case SIGBUS: return "bad memory access: misaligned or unmapped";
    case SIGFPE: return "arithmetic fault";
    case SIGILL: return "illegal instruction";
    case SIGABRT: return "aborted";
    default: return "fatal signal";
    }
}

static void fatal_signal(int sig, siginfo_t *info, void *context) {
    (void)context;
    VESK_FLUSH_FOR_SIGNAL(stdout);
    fatal_write("vesk: ");
    fatal_write(fatal_reason(sig, info));
    fatal_write("\n");
    /* The handler was reset on entry: the signal now ends the process. */
    raise(sig);
}

static void install_fatal_handlers(void) {
    char here;
    stack_top = (uintptr_t)&here;
    struct rlimit limit;
    stack_room = (uintptr_t)8 << 20;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) stack_room = (uintptr_t)limit.rlim_cur;
    stack_t alt;
    memset(&alt, 0, sizeof alt);
    alt.ss_sp = fatal_stack;
    alt.ss_size = sizeof fatal_stack;
    if (sigaltstack(&alt, NULL) != 0) return;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    const int signals[] = {SIGSEGV, SIGFPE, SIGBUS, SIGILL, SIGABRT};
    for (size_t i = 0; i < sizeof signals / sizeof signals[0]; i++) {
        struct sigaction old;
        if (sigaction(signals[i], NULL, &old) == 0 && old.sa_handler != SIG_DFL) continue;
        sigaction(signals[i], &action, NULL);
    }
}
#else
static void install_fatal_handlers(void) {}
#endif

/* The program's arguments, set once by main before anything else runs. */
static int32_t program_argc;
static char **program_argv;

/* A leak checker built into the program reports from an exit handler of its
   own, registered before main, and ends the process there: output still in
   stdout's buffer would be lost with it. Handlers run in reverse order, so
   this one, registered by main, flushes first. */
static void flush_program_output(void) {
    fflush(stdout);
}

void __vesk_set_args(int32_t argc, char **argv) {
    program_argc = argc > 0 && argv ? argc : 0;
    program_argv = argv;
    install_fatal_handlers();
    atexit(flush_program_output);
}

int64_t __vesk_arg_count(void) {
    return program_argc;
}

/* A copy of argument i, or the empty text when there is none. */
char *__vesk_arg_at(int64_t index) {
    if (index < 0 || index >= program_argc || !program_argv[index]) return vesk_xstrdup("");
    return vesk_xstrdup(program_argv[index]);
}

/* A copy of the variable's value, or the empty text when it is unset. */
char *__vesk_env(const char *name) {
    const char *value = name ? getenv(name) : NULL;
    return vesk_xstrdup(value ? value : "");
}

void __vesk_exit(int64_t code) {
    exit((int)code);
}

/* splitmix64 over one atomic word: every call takes its own step, so
 * threads may draw numbers at the same time. */
static _Atomic uint64_t random_state = 0x853c49e6748fea9bULL;
#define RANDOM_GAMMA 0x9e3779b97f4a7c15ULL

static uint64_t next_random(void) {
    uint64_t z = atomic_fetch_add_explicit(&random_state, RANDOM_GAMMA, memory_order_relaxed) +
                 RANDOM_GAMMA;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

void __vesk_seed(int64_t seed) {
    atomic_store_explicit(&random_state, (uint64_t)seed, memory_order_relaxed);
}

void __vesk_seed_time(void) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    __vesk_seed((int64_t)((uint64_t)ts.tv_sec * 1000000000ULL + (uint64_t)ts.tv_nsec));
}

/* A non-negative 63-bit number. */
int64_t __vesk_rand(void) {
    return (int64_t)(next_random() >> 1);
}

/* A number from low to high, both included; the bounds may come in any
 * order. */
int64_t __vesk_rand_range(int64_t low, int64_t high) {
    if (low > high) {
        int64_t t = low;
        low = high;
        high = t;
    }
    uint64_t span = (uint64_t)high - (uint64_t)low;
    if (span == UINT64_MAX) return (int64_t)next_random();
    uint64_t range = span + 1;
    uint64_t limit = UINT64_MAX - UINT64_MAX % range; /* rejects the biased tail */
    uint64_t r;
    do {
        r = next_random();
    } while (r >= limit);
    return (int64_t)((uint64_t)low + r % range);
}

static int compare_i32(const void *a, const void *b) {
    int32_t x = *(const int32_t *)a, y = *(const int32_t *)b;
    return (x > y) - (x < y);
}

static int compare_i64(const void *a, const void *b) {
    int64_t x = *(const int64_t *)a, y = *(const int64_t *)b;
    return (x > y) - (x < y);
}

/* NaNs sort after every number. */
static int compare_f64(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    int xn = x != x, yn = y != y;
    if (xn || yn) return xn - yn;
    return (x > y) - (x < y);
}

/* Null strings sort first. */
static int compare_str(const void *a, const void *b) {
    const char *x = *(char *const *)a, *y = *(char *const *)b;
    if (!x || !y) return (x != NULL) - (y != NULL);
    return strcmp(x, y);
}

static void *sort_array(void *data, size_t elem_size, int (*compare)(const void *, const void *)) {
    int64_t n = vesk_array_count(data);
    if (n > 1) qsort(data, (size_t)n, elem_size, compare);
    return data;
}

/* Sorting is in place; the same array comes back. */
int32_t *__vesk_sort_i32(int32_t *data) {
    return (int32_t *)sort_array(data, sizeof(int32_t), compare_i32);
}

int64_t *__vesk_sort_i64(int64_t *data) {
    return (int64_t *)sort_array(data, sizeof(int64_t), compare_i64);
}

double *__vesk_sort_f64(double *data) {
    return (double *)sort_array(data, sizeof(double), compare_f64);
}

#define VESK_SORT_WIDTH(suffix, type)                                   \
    static int compare_##suffix(const void *a, const void *b) {         \
        type x, y;                                                      \
        memcpy(&x, a, sizeof x);                                        \
        memcpy(&y, b, sizeof y);                                        \
        return (x > y) - (x < y);                                       \
    }                                                                   \
    type *__vesk_sort_##suffix(type *data) {                            \
        return (type *)sort_array(data, sizeof(type), compare_##suffix); \
    }

VESK_SORT_WIDTH(i8, int8_t)
VESK_SORT_WIDTH(u8, uint8_t)
VESK_SORT_WIDTH(i16, int16_t)
VESK_SORT_WIDTH(u16, uint16_t)
VESK_SORT_WIDTH(u32, uint32_t)
VESK_SORT_WIDTH(u64, uint64_t)
VESK_SORT_WIDTH(i128, __int128)
VESK_SORT_WIDTH(u128, unsigned __int128)

/* NaNs sort after every number, as for doubles. */
static int compare_f32(const void *a, const void *b) {
    float x = *(const float *)a, y = *(const float *)b;
    int xn = x != x, yn = y != y;
    if (xn || yn) return xn - yn;
    return (x > y) - (x < y);
}

float *__vesk_sort_f32(float *data) {
    return (float *)sort_array(data, sizeof(float), compare_f32);
}

char **__vesk_sort_str(char **data) {
    return (char **)sort_array(data, sizeof(char *), compare_str);
}
