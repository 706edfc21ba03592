args: run {file}
copy: crypto_missing_lib.vesk
env: VESK_SODIUM_LIB=/nonexistent/lib/libsodium.so.23
