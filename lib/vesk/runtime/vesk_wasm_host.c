/* The wasm module's only way out: thin wrappers over the host imports, so
 * the rest of the runtime never names an import itself. */
#include "vesk_wasm_host.h"

void vesk_wasm_write(int32_t fd, const char *data, uint32_t len) {
    if (len > 0) vesk_host_write(fd, data, (int32_t)len);
}

int32_t vesk_wasm_read(int32_t fd, char *data, uint32_t len) {
    if (len == 0) return 0;
    int32_t got = vesk_host_read(fd, data, (int32_t)len);
    return got < 0 ? 0 : got;
}

_Noreturn void vesk_wasm_exit(int32_t status) {
    vesk_host_exit(status);
    /* A host that returns from its exit gets a trap instead of a program
     * that runs on past its end. */
    __builtin_trap();
}
