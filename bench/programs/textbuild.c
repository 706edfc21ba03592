/* String building: records formatted into lines by interpolation and
 * appending, then measured and searched. Each line is built in its own
 * growing buffer, as the vesk strings are. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    char *text;
    size_t len, cap;
} Text;

static void text_add(Text *t, const char *s, size_t n) {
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

int main(void) {
    long long total = 0;
    long long marks = 0;
    char piece[32];
    for (int i = 0; i < 300000; i++) {
        Text line = {NULL, 0, 0};
        int n = snprintf(piece, sizeof piece, "r%d:", i);
        text_add(&line, piece, (size_t)n);
        for (int k = 1; k < 8; k++) {
            n = snprintf(piece, sizeof piece, "%d,", (i * k) % 1000);
            text_add(&line, piece, (size_t)n);
        }
        text_add(&line, "end", 3);
        total = total + (long long)strlen(line.text);
        char *seven = strstr(line.text, "7");
        marks = marks + (seven ? seven - line.text : -1);
        free(line.text);
    }
    printf("%lld\n", total);
    printf("%lld\n", marks);
    return 0;
}
