/* The test harness: main runs each test between __vesk_test_begin and
 * __vesk_test_end and returns __vesk_test_report's status. A failed
 * assertion inside a test marks the test failed and the test goes on; outside
 * a test it ends the program with status 1. */
#include "vesk_rt.h"

/* Harness counters; the generated main runs the tests one after another. */
static const char *current_test;
static int current_failed;
static int64_t tests_passed;
static int64_t tests_failed;

/* The runner's record, when it names a file in VESK_TEST_LOG: a line for each
 * test as it starts and one when every test has been reported, so a harness
 * that ends early (a test that calls exit) is told apart from one that ran
 * all its tests. A line feed or backslash in a name is written escaped. */
static FILE *test_log;
static int test_log_opened;

static FILE *progress_log(void) {
    if (!test_log_opened) {
        test_log_opened = 1;
        const char *path = getenv("VESK_TEST_LOG");
        if (path && *path) test_log = fopen(path, "w");
    }
    return test_log;
}

static void log_start(const char *name) {
    FILE *log = progress_log();
    if (!log) return;
    fputs("start ", log);
    for (const char *p = name; *p; p++) {
        if (*p == '\n') fputs("\\n", log);
        else if (*p == '\\') fputs("\\\\", log);
        else fputc(*p, log);
    }
    fputc('\n', log);
    fflush(log);
}

void __vesk_test_begin(const char *name) {
    current_test = name ? name : "?";
    current_failed = 0;
    log_start(current_test);
}

void __vesk_test_end(void) {
    if (!current_test) return;
    if (current_failed) {
        tests_failed++;
        printf("FAIL %s\n", current_test);
    } else {
        tests_passed++;
        printf("PASS %s\n", current_test);
    }
    fflush(stdout);
    current_test = NULL;
}

/* 0 when every test passed, 1 otherwise. */
int64_t __vesk_test_report(void) {
    printf("%lld passed, %lld failed\n", (long long)tests_passed, (long long)tests_failed);
    fflush(stdout);
    FILE *log = progress_log();
    if (log) {
        fputs("done\n", log);
        fclose(log);
        test_log = NULL;
    }
    return tests_failed > 0 ? 1 : 0;
}

VESK_PRINTF(2, 3) static void fail(const char *label, const char *fmt, ...) {
    fflush(stdout);
    if (current_test)
        fprintf(stderr, "%s failed in test '%s': ", label ? label : "assert", current_test);
    else
        fprintf(stderr, "vesk: %s failed: ", label ? label : "assert");
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fputc('\n', stderr);
    if (!current_test) exit(1);
    current_failed = 1;
}

/* A `?` that met an Err inside a test: the test fails at that place with the
 * error's text, and the harness goes on with the next test. */
void __vesk_test_try_failed(const char *where, const char *text) {
    fflush(stdout);
    fprintf(stderr, "`?` failed in test '%s' at %s: %s\n", current_test ? current_test : "?", where ? where : "?",
            text ? text : "");
    current_failed = 1;
}

void __vesk_assert(int64_t condition, const char *label) {
    if (!condition) fail(label, "the condition is false");
}

void __vesk_assert_eq_i(int64_t left, int64_t right, const char *label) {
    if (left != right) fail(label, "%lld != %lld", (long long)left, (long long)right);
}

void __vesk_assert_ne_i(int64_t left, int64_t right, const char *label) {
    if (left == right) fail(label, "both are %lld", (long long)left);
}

/* Values the harness compares itself (floats, 128-bit integers), with their
 * printed forms for the report. */
void __vesk_assert_eq_t(int64_t equal, const char *left, const char *right, const char *label) {
    if (!equal) fail(label, "%s != %s", left ? left : "?", right ? right : "?");
}

void __vesk_assert_ne_t(int64_t equal, const char *text, const char *label) {
    if (equal) fail(label, "both are %s", text ? text : "?");
}

/* The shortest text that reads back as the same double, so that two values
 * that differ never print alike ("0.30000000000000004 != 0.3"). */
static void shortest_double(char out[32], double v) {
    for (int digits = 1; digits <= 17; digits++) {
        snprintf(out, 32, "%.*g", digits, v);
        if (strtod(out, NULL) == v) return;
    }
}

void __vesk_assert_eq_f(double left, double right, const char *label) {
    if (left == right) return;
    char a[32], b[32];
    shortest_double(a, left);
    shortest_double(b, right);
    fail(label, "%s != %s", a, b);
}

void __vesk_assert_ne_f(double left, double right, const char *label) {
    if (left != right) return;
    char a[32];
    shortest_double(a, left);
    fail(label, "both are %s", a);
}

/* Two null strings are equal; a null string equals no text. */
void __vesk_assert_eq_s(const char *left, const char *right, const char *label) {
    int equal = (!left || !right) ? left == right : strcmp(left, right) == 0;
    if (equal) return;
    fail(label, "\"%s\" != \"%s\"", left ? left : "(null)", right ? right : "(null)");
}

/* The string form of assert_ne, with the equality of assert_eq_s. */
void __vesk_assert_ne_s(const char *left, const char *right, const char *label) {
    int equal = (!left || !right) ? left == right : strcmp(left, right) == 0;
    if (!equal) return;
    fail(label, "both are \"%s\"", left ? left : "(null)");
}
