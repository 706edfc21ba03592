/* Files and standard input. Failures never crash the program: reading gives
 * the empty text, writing reports 0. Text holding a NUL byte, which no string
 * can hold, ends it with a message. */
#define _POSIX_C_SOURCE 200809L
#include "vesk_rt.h"

#include <sys/stat.h>

/* A string ends at its first NUL: text holding one would be cut short
 * silently, so the program ends with a message naming where it was met. */
static void refuse_nul(char *text, size_t len, const char *what, const char *path) {
    const char *nul = (const char *)memchr(text, '\0', len);
    if (!nul) return;
    size_t at = (size_t)(nul - text);
    free(text);
    vesk_fatal("%s%s holds a NUL byte (at byte %zu), which a string cannot hold", what, path ? path : "", at);
}

/* Reads the whole stream; works for pipes and files whose size is unknown. */
static char *read_stream(FILE *f, size_t *length) {
    size_t cap = 4096, len = 0;
    char *buf = (char *)vesk_xmalloc(cap);
    for (;;) {
        if (cap - len < 2) {
            cap = vesk_size_mul_add(cap, 2, 0);
            buf = (char *)vesk_xrealloc(buf, cap);
        }
        size_t got = fread(buf + len, 1, cap - len - 1, f);
        len += got;
        if (got == 0) break;
    }
    buf[len] = '\0';
    *length = len;
    return buf;
}

char *__vesk_read_file(const char *path) {
    if (!path) return vesk_xstrdup("");
    FILE *f = fopen(path, "rb");
    if (!f) return vesk_xstrdup("");
    size_t len = 0;
    char *text = read_stream(f, &len);
    if (ferror(f)) {
        text[0] = '\0';
        len = 0;
    }
    fclose(f);
    refuse_nul(text, len, "read_file: ", path);
    return text;
}

static int32_t put_file(const char *path, const char *text, const char *mode) {
    if (!path) return 0;
    FILE *f = fopen(path, mode);
    if (!f) return 0;
    size_t len = text ? strlen(text) : 0;
    int ok = fwrite(text ? text : "", 1, len, f) == len;
    if (fclose(f) != 0) ok = 0;
    return ok;
}

int32_t __vesk_write_file(const char *path, const char *text) {
    return put_file(path, text, "wb");
}

int32_t __vesk_append_file(const char *path, const char *text) {
    return put_file(path, text, "ab");
}

int32_t __vesk_file_exists(const char *path) {
    struct stat st;
    return path && stat(path, &st) == 0;
}

/* One line of standard input of any length, without its line feed (and a
 * carriage return before it), as an owned string; the empty text at the end
 * of input. */
char *__vesk_input(void) {
    fflush(stdout); /* a prompt printed without a newline shows first */
    size_t cap = 128, len = 0;
    char *buf = (char *)vesk_xmalloc(cap);
    int c;
    while ((c = getchar()) != EOF && c != '\n') {
        if (len + 1 >= cap) {
            cap = vesk_size_mul_add(cap, 2, 0);
            buf = (char *)vesk_xrealloc(buf, cap);
        }
        buf[len++] = (char)c;
    }
    if (len > 0 && buf[len - 1] == '\r') len--;
    buf[len] = '\0';
    refuse_nul(buf, len, "input: the line read", NULL);
    return buf;
}
