/* Files and standard input. Failures never crash the program: reading gives
 * the empty text, writing reports 0. */
#define _POSIX_C_SOURCE 200809L
#include "vesk_rt.h"

#include <sys/stat.h>

/* Reads the whole stream; works for pipes and files whose size is unknown. */
static char *read_stream(FILE *f) {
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
    return buf;
}

char *__vesk_read_file(const char *path) {
    if (!path) return vesk_xstrdup("");
    FILE *f = fopen(path, "rb");
    if (!f) return vesk_xstrdup("");
    char *text = read_stream(f);
    if (ferror(f)) text[0] = '\0';
    fclose(f);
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
    return buf;
}
