/* The part of <stdlib.h> the vesk runtime uses, for wasm32 modules (defined
 * in vesk_wasm.c). malloc and realloc take the 64-bit size the generated code
 * passes. */
#ifndef VESK_WASM_STDLIB_H
#define VESK_WASM_STDLIB_H

#include <stddef.h>

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1

void *malloc(unsigned long long size);
void *calloc(size_t count, size_t size);
void *realloc(void *old, unsigned long long size);
void free(void *p);
size_t malloc_usable_size(void *p);
_Noreturn void exit(int status);
_Noreturn void abort(void);
char *getenv(const char *name);

#endif
