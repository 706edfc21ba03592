/* The part of <stdio.h> the vesk runtime uses, for wasm32 modules, which have
 * no C library: vesk_wasm.c defines these over the host's write and read. The
 * sizes the generated code passes as 64-bit words are declared so. */
#ifndef VESK_WASM_STDIO_H
#define VESK_WASM_STDIO_H

#include <stdarg.h>
#include <stddef.h>

typedef struct vesk_wasm_file FILE;
extern FILE *stdin;
extern FILE *stdout;
extern FILE *stderr;

#define EOF (-1)

int printf(const char *fmt, ...);
int fprintf(FILE *stream, const char *fmt, ...);
int vfprintf(FILE *stream, const char *fmt, va_list ap);
int snprintf(char *buf, unsigned long long size, const char *fmt, ...);
int vsnprintf(char *buf, size_t size, const char *fmt, va_list ap);
int fputs(const char *text, FILE *stream);
int puts(const char *text);
int fputc(int c, FILE *stream);
int putchar(int c);
size_t fwrite(const void *data, size_t size, size_t count, FILE *stream);
int fflush(FILE *stream);
char *fgets(char *buf, int size, FILE *stream);

#endif
