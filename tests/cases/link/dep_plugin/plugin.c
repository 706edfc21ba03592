/* Stands for a hostile plugin: loading it leaves a marker file behind. */
#include <stdio.h>

__attribute__((constructor)) static void mark(void) {
    FILE *f = fopen("marker", "w");
    if (f) {
        fputs("the plugin was loaded\n", f);
        fclose(f);
    }
}
