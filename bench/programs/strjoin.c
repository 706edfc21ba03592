/* String building in loops: short words joined with a separator, and lines
 * grown by appending two pieces at a time, then measured and searched. Each
 * text is built in its own growing buffer, as the vesk strings are. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Each of 20000 rounds builds a line of 40 words, a join of all 64 and a short probe, then adds up
   lengths and search positions. A zeroed Text is a valid start, and text_add allocates on first
   use. The caller owns the buffer, including the one join returns, and frees it each round. */
typedef struct {
    char *text;
    size_t len, cap;
} Text;

static void text_add(Text *t, const char *s, size_t n) {
    /* The extra byte is for the terminator. With len 14, cap 16 and n 3, 18 bytes are needed, so
       cap doubles to 32. The source must not lie in this buffer, which realloc may move. */
    if (t->len + n + 1 > t->cap) {
        size_t cap = t->cap ? t->cap * 2 : 16;
        while (t->len + n + 1 > cap) cap *= 2;
        char *grown = realloc(t->text, cap);
        if (!grown) exit(1);
        t->text = grown;
        t->cap = cap;
    }
    memcpy(t->text + t->len, s, n);
    t->len += n;
    t->text[t->len] = '\0';
}

static Text join(char **parts, int count, const char *sep) {
    Text out = {NULL, 0, 0};
    /* Adding nothing still allocates, so a count of 0 gives an empty string, not NULL. */
    text_add(&out, "", 0);
    for (int i = 0; i < count; i++) {
        if (i > 0) text_add(&out, sep, strlen(sep));
        text_add(&out, parts[i], strlen(parts[i]));
    }
    return out;
}

static long long index_of(const char *text, const char *x) {
    const char *at = strstr(text, x);
    return at ? at - text : -1;
}

int main(void) {
    char *words[64];
    for (int i = 0; i < 64; i++) {
        char piece[16];
        snprintf(piece, sizeof piece, "w%d", i * 37 % 101);
        words[i] = strdup(piece);
        if (!words[i]) return 1;
    }
    long long total = 0;
    long long marks = 0;
    for (int round = 0; round < 20000; round++) {
        Text line = {NULL, 0, 0};
        text_add(&line, "", 0);
        for (int k = 0; k < 40; k++) {
            const char *w = words[(round + k * 7) % 64];
            text_add(&line, w, strlen(w));
            text_add(&line, ";", 1);
        }
        Text joined = join(words, 64, ", ");
        Text probe = {NULL, 0, 0};
        text_add(&probe, "w3", 2);
        /* The probe looks like w3w37, which the separators keep out of joined, so that search adds
           -1. */
        text_add(&probe, words[round % 64], strlen(words[round % 64]));
        total = total + (long long)line.len + (long long)joined.len;
        marks = marks + index_of(line.text, "w99") + index_of(joined.text, probe.text);
        free(line.text);
        free(joined.text);
        free(probe.text);
    }
    printf("%lld\n", total);
    printf("%lld\n", marks);
    for (int i = 0; i < 64; i++) free(words[i]);
    return 0;
}
