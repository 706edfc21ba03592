// The C interface of the runtime files behind the std modules. Texts they
// answer stay the runtime's until the thread's next answer from the file.
#pragma once

#include <cstdint>

extern "C" {
// vesk_fs.c
int32_t __vesk_mkdir_p(const char* path, int32_t mode);
// Answers 1 for a directory and 0 for a regular file or a path that does not exist.
int32_t __vesk_is_dir(const char* path);
char* __vesk_home_dir(void);
char* __vesk_user_dir(const char* kind);
// Holds the reason of the last failure, such as "Not a directory", and is empty after a success.
char* __vesk_fs_error(void);
[[noreturn]] void __vesk_fs_fail(const char* what, int32_t with_reason);

// vesk_date.c
int64_t __vesk_date_parse_iso(const char* text);
char* __vesk_date_iso(int64_t ms);
// The offset is in minutes east of UTC: with 90, an instant at 23:00 UTC is written as 00:30 of
// the next day.
char* __vesk_date_format(int64_t ms, const char* pattern, int32_t offset);
int64_t __vesk_date_part(int64_t ms, const char* name, int32_t offset);
int64_t __vesk_date_add(int64_t ms, int64_t n, const char* unit);
int64_t __vesk_date_start_of_day(int64_t ms, int32_t offset);
int32_t __vesk_date_tz_offset(int64_t ms);

// vesk_crypto.c
int32_t __vesk_crypto_available(void);
char* __vesk_crypto_error(void);
char* __vesk_crypto_random(int32_t n);
char* __vesk_crypto_seal(const char* key_hex, const char* plain);
// Answers an empty text both on failure and for a sealed empty text, so a caller has to read
// __vesk_crypto_error to tell them apart.
char* __vesk_crypto_open(const char* key_hex, const char* sealed);
char* __vesk_crypto_pwhash(const char* password);
int32_t __vesk_crypto_pwverify(const char* password, const char* hash);
char* __vesk_crypto_sha256(const char* data);
char* __vesk_crypto_hmac_sha256(const char* key, const char* data);
int32_t __vesk_crypto_equals(const char* a, const char* b);
char* __vesk_crypto_app_key(const char* text);
}

extern "C" {
// vesk_server.c
int32_t __vesk_server_listen(const char* host, int32_t port);
int32_t __vesk_server_port(int32_t server);
// Answers 1 once a whole request is read. The method, path, query, header and body calls then
// speak of that request, and __vesk_server_respond answers it.
int32_t __vesk_server_accept(int32_t server);
char* __vesk_server_method(int32_t server);
char* __vesk_server_path(int32_t server);
char* __vesk_server_query(int32_t server);
char* __vesk_server_body(int32_t server);
char* __vesk_server_peer(int32_t server);
char* __vesk_server_headers(int32_t server);
char* __vesk_server_header(int32_t server, const char* name);
void __vesk_server_respond(int32_t server, int32_t status, const char* headers, const char* body);
void __vesk_server_drop(int32_t server);
void __vesk_server_close(int32_t server);
char* __vesk_server_url_decode(const char* text);
}
