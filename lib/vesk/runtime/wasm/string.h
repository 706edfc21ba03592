/* The part of <string.h> the vesk runtime uses, for wasm32 modules (defined
 * in vesk_wasm.c). Lengths the generated code reads as 64-bit words are
 * declared so; memcpy and its kin keep size_t, as the compiler calls them. */
#ifndef VESK_WASM_STRING_H
#define VESK_WASM_STRING_H

#include <stddef.h>

void *memcpy(void *dst, const void *src, size_t n);
void *memmove(void *dst, const void *src, size_t n);
void *memset(void *dst, int c, size_t n);
int memcmp(const void *a, const void *b, size_t n);
unsigned long long strlen(const char *s);
int strcmp(const char *a, const char *b);
int strncmp(const char *a, const char *b, unsigned long long n);
char *strcpy(char *dst, const char *src);
char *strcat(char *dst, const char *src);
char *strchr(const char *s, int c);
char *strstr(const char *hay, const char *needle);
unsigned long long strcspn(const char *s, const char *reject);

#endif
