/* Times the runtime's JSON reader on one file: json_parse_main FILE RUNS
 * prints the seconds of each run, one a line (the tree is released after
 * each run, outside the timing). */
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

void* vesk_json_parse_report(const char* text, size_t n, int* ok, char* err, size_t err_size);
void __vesk_json_free(void* value);

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: json_parse_main FILE RUNS\n");
    return 2;
  }
  FILE* f = fopen(argv[1], "rb");
  if (!f) {
    perror(argv[1]);
    return 1;
  }
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  char* text = malloc((size_t)size + 1);
  if (!text || fread(text, 1, (size_t)size, f) != (size_t)size) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  fclose(f);
  text[size] = '\0';
  int runs = atoi(argv[2]);
  for (int r = 0; r < runs; r++) {
    struct timespec a, b;
    int ok = 0;
    char err[128];
    clock_gettime(CLOCK_MONOTONIC, &a);
    void* v = vesk_json_parse_report(text, (size_t)size, &ok, err, sizeof err);
    clock_gettime(CLOCK_MONOTONIC, &b);
    if (!ok) {
      fprintf(stderr, "parse failed: %s\n", err);
      return 1;
    }
    printf("%.6f\n", (double)(b.tv_sec - a.tv_sec) + (double)(b.tv_nsec - a.tv_nsec) / 1e9);
    __vesk_json_free(v);
  }
  free(text);
  return 0;
}
