/* What a wasm module of vesk imports from its host, and nothing else: the
 * module has no C library, so output, input and the end of the program go
 * through these three functions of the import module "env". */
#ifndef VESK_WASM_HOST_H
#define VESK_WASM_HOST_H

#include <stdint.h>

#define VESK_HOST_IMPORT(name) __attribute__((import_module("env"), import_name(name)))

/* Writes len bytes at data to the stream fd (1 standard output, 2 standard error). */
VESK_HOST_IMPORT("vesk_write") void vesk_host_write(int32_t fd, const void *data, int32_t len);
/* Reads at most len bytes of standard input (fd 0); returns the count, 0 at its end. */
VESK_HOST_IMPORT("vesk_read") int32_t vesk_host_read(int32_t fd, void *data, int32_t len);
/* Ends the program with the status; never returns. */
VESK_HOST_IMPORT("vesk_exit") void vesk_host_exit(int32_t status);

/* The wrappers of vesk_wasm_host.c, which the rest of the runtime calls. */
void vesk_wasm_write(int32_t fd, const char *data, uint32_t len);
int32_t vesk_wasm_read(int32_t fd, char *data, uint32_t len);
_Noreturn void vesk_wasm_exit(int32_t status);

#endif
