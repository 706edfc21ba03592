/* std:crypto over libsodium, opened at run time so that building a program
 * needs no development package: password hashes (argon2id), random bytes,
 * SHA-256, HMAC-SHA256, sealed boxes under the application key and
 * comparison in constant time. Binary results are lowercase hex.
 *
 * Without the library every call but __vesk_crypto_available and
 * __vesk_crypto_error ends the program with a message naming the package. */
#define _POSIX_C_SOURCE 200809L
#include "vesk_rt.h"

#include <dlfcn.h>
#include <pthread.h>

#define KEY_BYTES 32
#define NONCE_BYTES 24
#define MAC_BYTES 16
#define PWHASH_BYTES 128
#define ARGON2ID13 2
#define BASE64_ORIGINAL 1
/* Longer passwords are refused: hashing one costs the same memory and time
 * whatever its length, but a request body of megabytes is no password. */
#define PASSWORD_MAX 1024
#define RANDOM_MAX 65536

static struct {
    int (*init)(void);
    void (*randombytes_buf)(void *, size_t);
    int (*pwhash_str_alg)(char *, const char *, unsigned long long, unsigned long long, size_t, int);
    int (*pwhash_str_verify)(const char *, const char *, unsigned long long);
    size_t (*opslimit_interactive)(void);
    size_t (*memlimit_interactive)(void);
    int (*hash_sha256)(unsigned char *, const unsigned char *, unsigned long long);
    size_t (*hmac_statebytes)(void);
    int (*hmac_init)(void *, const unsigned char *, size_t);
    int (*hmac_update)(void *, const unsigned char *, unsigned long long);
    int (*hmac_final)(void *, unsigned char *);
    int (*secretbox_easy)(unsigned char *, const unsigned char *, unsigned long long, const unsigned char *,
                          const unsigned char *);
    int (*secretbox_open_easy)(unsigned char *, const unsigned char *, unsigned long long, const unsigned char *,
                               const unsigned char *);
    int (*memcmp)(const void *, const void *, size_t);
    int (*base642bin)(unsigned char *, size_t, const char *, size_t, const char *, size_t *, const char **, int);
} sodium;

static int loaded;
static char load_error[512];
static pthread_once_t load_once = PTHREAD_ONCE_INIT;

static _Thread_local char *held_text;
static _Thread_local char last_error[256];

/* VESK_SODIUM_LIB names another file to open (a test's missing library). */
static void load(void) {
    const char *name = getenv("VESK_SODIUM_LIB");
    if (!name || !*name) name = "libsodium.so.23";
    void *lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char *why = dlerror();
        snprintf(load_error, sizeof load_error,
                 "std:crypto needs libsodium, which is not installed (Debian package libsodium23): %s",
                 why ? why : name);
        return;
    }
    struct {
        const char *symbol;
        void **slot;
    } wanted[] = {
        {"sodium_init", (void **)&sodium.init},
        {"randombytes_buf", (void **)&sodium.randombytes_buf},
        {"crypto_pwhash_str_alg", (void **)&sodium.pwhash_str_alg},
        {"crypto_pwhash_str_verify", (void **)&sodium.pwhash_str_verify},
        {"crypto_pwhash_argon2id_opslimit_interactive", (void **)&sodium.opslimit_interactive},
        {"crypto_pwhash_argon2id_memlimit_interactive", (void **)&sodium.memlimit_interactive},
        {"crypto_hash_sha256", (void **)&sodium.hash_sha256},
        {"crypto_auth_hmacsha256_statebytes", (void **)&sodium.hmac_statebytes},
        {"crypto_auth_hmacsha256_init", (void **)&sodium.hmac_init},
        {"crypto_auth_hmacsha256_update", (void **)&sodium.hmac_update},
        {"crypto_auth_hmacsha256_final", (void **)&sodium.hmac_final},
        {"crypto_secretbox_easy", (void **)&sodium.secretbox_easy},
        {"crypto_secretbox_open_easy", (void **)&sodium.secretbox_open_easy},
        {"sodium_memcmp", (void **)&sodium.memcmp},
        {"sodium_base642bin", (void **)&sodium.base642bin},
    };
    for (size_t k = 0; k < sizeof wanted / sizeof wanted[0]; k++) {
        *wanted[k].slot = dlsym(lib, wanted[k].symbol);
        if (!*wanted[k].slot) {
            snprintf(load_error, sizeof load_error, "std:crypto: %s lacks %s (libsodium 1.0.15 or later is needed)",
                     name, wanted[k].symbol);
            dlclose(lib);
            return;
        }
    }
    if (sodium.init() < 0) {
        snprintf(load_error, sizeof load_error, "std:crypto: libsodium could not start (sodium_init failed)");
        dlclose(lib);
        return;
    }
    loaded = 1;
}

static int available(void) {
    pthread_once(&load_once, load);
    return loaded;
}

/* Every operation starts here: the library is there, or the program ends. */
static void need(void) {
    last_error[0] = '\0';
    if (!available()) vesk_fatal("%s", load_error);
}

static void set_error(const char *text) { snprintf(last_error, sizeof last_error, "%s", text); }

static char *hex_of(const unsigned char *bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    char *out = (char *)vesk_xmalloc(vesk_size_mul_add(n, 2, 1));
    for (size_t k = 0; k < n; k++) {
        out[2 * k] = digits[bytes[k] >> 4];
        out[2 * k + 1] = digits[bytes[k] & 15];
    }
    out[2 * n] = '\0';
    return out;
}

static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/* The bytes of a hex text (a new block, *n its length); NULL when the text
 * is not hex. */
static unsigned char *bytes_of_hex(const char *hex, size_t *n) {
    size_t len = hex ? strlen(hex) : 0;
    if (len % 2 != 0) return NULL;
    unsigned char *out = (unsigned char *)vesk_xmalloc(len / 2);
    for (size_t k = 0; k < len / 2; k++) {
        int hi = hex_value(hex[2 * k]), lo = hex_value(hex[2 * k + 1]);
        if (hi < 0 || lo < 0) {
            free(out);
            return NULL;
        }
        out[k] = (unsigned char)(hi << 4 | lo);
    }
    *n = len / 2;
    return out;
}

/* The application key as 32 bytes, from its 64 hex digits. */
static void key_bytes(const char *key_hex, unsigned char key[KEY_BYTES], const char *what) {
    size_t n = 0;
    unsigned char *bytes = key_hex && *key_hex ? bytes_of_hex(key_hex, &n) : NULL;
    if (!bytes || n != KEY_BYTES) {
        free(bytes);
        vesk_fatal("%s: the key is not 32 bytes (64 hex digits, as app_key() gives)", what);
    }
    memcpy(key, bytes, KEY_BYTES);
    free(bytes);
}

int32_t __vesk_crypto_available(void) { return available(); }

/* Why the thread's last operation failed, or why the library is missing;
 * the empty text when nothing failed. */
char *__vesk_crypto_error(void) {
    if (!available() && !last_error[0]) return vesk_held(&held_text, vesk_xstrdup(load_error));
    return vesk_held(&held_text, vesk_xstrdup(last_error));
}

char *__vesk_crypto_random(int32_t n) {
    need();
    if (n < 0 || n > RANDOM_MAX) vesk_fatal("random_hex: %d bytes asked for (0 to %d)", (int)n, RANDOM_MAX);
    unsigned char *bytes = (unsigned char *)vesk_xmalloc((size_t)n);
    sodium.randombytes_buf(bytes, (size_t)n);
    char *hex = hex_of(bytes, (size_t)n);
    free(bytes);
    return vesk_held(&held_text, hex);
}

/* An argon2id PHC string ($argon2id$v=19$...) at the interactive limits;
 * the empty text, with the reason in __vesk_crypto_error, for a password
 * over 1,024 bytes or when the hash cannot be made (memory). */
char *__vesk_crypto_pwhash(const char *password) {
    need();
    size_t len = password ? strlen(password) : 0;
    if (len > PASSWORD_MAX) {
        set_error("hash_password: a password is at most 1024 bytes");
        return vesk_held(&held_text, vesk_xstrdup(""));
    }
    char out[PWHASH_BYTES];
    if (sodium.pwhash_str_alg(out, password ? password : "", len, sodium.opslimit_interactive(),
                              sodium.memlimit_interactive(), ARGON2ID13) != 0) {
        set_error("hash_password: the hash could not be made (out of memory)");
        return vesk_held(&held_text, vesk_xstrdup(""));
    }
    return vesk_held(&held_text, vesk_xstrndup(out, strnlen(out, sizeof out)));
}

/* 1 when the password is the one the PHC string was made from. A password
 * over 1,024 bytes never is (no hash of one is ever made). */
int32_t __vesk_crypto_pwverify(const char *password, const char *hash) {
    need();
    size_t len = password ? strlen(password) : 0;
    if (len > PASSWORD_MAX) {
        set_error("check_password: a password is at most 1024 bytes");
        return 0;
    }
    if (!hash || !*hash || strlen(hash) >= PWHASH_BYTES) return 0;
    return sodium.pwhash_str_verify(hash, password ? password : "", len) == 0;
}

char *__vesk_crypto_sha256(const char *data) {
    need();
    unsigned char digest[32];
    sodium.hash_sha256(digest, (const unsigned char *)(data ? data : ""), data ? strlen(data) : 0);
    return vesk_held(&held_text, hex_of(digest, sizeof digest));
}

/* HMAC-SHA256 keyed by the key text's bytes, any length but none: a MAC
 * under an empty key proves nothing, so that ends the program. */
char *__vesk_crypto_hmac_sha256(const char *key, const char *data) {
    need();
    if (!key || !*key) vesk_fatal("hmac_sha256: the key is empty");
    void *state = vesk_xmalloc(sodium.hmac_statebytes());
    unsigned char mac[32];
    sodium.hmac_init(state, (const unsigned char *)key, strlen(key));
    sodium.hmac_update(state, (const unsigned char *)(data ? data : ""), data ? strlen(data) : 0);
    sodium.hmac_final(state, mac);
    free(state);
    return vesk_held(&held_text, hex_of(mac, sizeof mac));
}

/* The text encrypted and authenticated under the 32-byte key (hex): the
 * hex of a fresh nonce, the tag and the cipher text. */
char *__vesk_crypto_seal(const char *key_hex, const char *plain) {
    need();
    unsigned char key[KEY_BYTES];
    key_bytes(key_hex, key, "seal");
    size_t len = plain ? strlen(plain) : 0;
    size_t total = vesk_size_mul_add(1, len, NONCE_BYTES + MAC_BYTES);
    unsigned char *box = (unsigned char *)vesk_xmalloc(total);
    sodium.randombytes_buf(box, NONCE_BYTES);
    sodium.secretbox_easy(box + NONCE_BYTES, (const unsigned char *)(plain ? plain : ""), len, box, key);
    char *hex = hex_of(box, total);
    free(box);
    memset(key, 0, sizeof key);
    return vesk_held(&held_text, hex);
}

/* The text a seal under the same key made; the empty text, with the reason
 * in __vesk_crypto_error, for one that was altered, made under another key
 * or is no sealed text at all. */
char *__vesk_crypto_open(const char *key_hex, const char *sealed) {
    need();
    unsigned char key[KEY_BYTES];
    key_bytes(key_hex, key, "open");
    size_t n = 0;
    unsigned char *box = bytes_of_hex(sealed, &n);
    if (!box || n < NONCE_BYTES + MAC_BYTES) {
        free(box);
        set_error("open: not a sealed text");
        return vesk_held(&held_text, vesk_xstrdup(""));
    }
    size_t len = n - NONCE_BYTES - MAC_BYTES;
    char *plain = (char *)vesk_xmalloc(len + 1);
    int bad = sodium.secretbox_open_easy((unsigned char *)plain, box + NONCE_BYTES, n - NONCE_BYTES, box, key) != 0;
    free(box);
    memset(key, 0, sizeof key);
    plain[bad ? 0 : len] = '\0';
    if (bad) {
        set_error("open: the sealed text was altered or sealed under another key");
    } else if (memchr(plain, '\0', len)) {
        plain[0] = '\0';
        set_error("open: the sealed text holds a NUL byte, which a string cannot hold");
    }
    return vesk_held(&held_text, plain);
}

/* Equal texts, compared in time that depends only on their lengths. */
int32_t __vesk_crypto_equals(const char *a, const char *b) {
    need();
    size_t la = a ? strlen(a) : 0, lb = b ? strlen(b) : 0;
    if (la != lb) return 0;
    return la == 0 || sodium.memcmp(a, b, la) == 0;
}

/* The application key of the text APP_KEY holds ("base64:" and the Base64
 * of 32 bytes) as 64 hex digits. A missing or malformed key ends the
 * program: nothing keyed by the application may run without it. */
char *__vesk_crypto_app_key(const char *text) {
    need();
    if (!text || !*text) vesk_fatal("APP_KEY is missing in .env -- the app will not run without one: vevez key:generate");
    const char *malformed = "APP_KEY in .env is malformed (it is `base64:` and 32 bytes) -- vevez key:generate writes "
                            "a good one";
    if (strncmp(text, "base64:", 7) != 0) vesk_fatal("%s", malformed);
    const char *b64 = text + 7;
    while (*b64 == ' ' || *b64 == '\t') b64++;
    size_t len = strlen(b64);
    while (len > 0 && (b64[len - 1] == ' ' || b64[len - 1] == '\t')) len--;
    unsigned char key[KEY_BYTES + 4];
    size_t got = 0;
    const char *end = NULL;
    if (sodium.base642bin(key, sizeof key, b64, len, NULL, &got, &end, BASE64_ORIGINAL) != 0 || got != KEY_BYTES ||
        end != b64 + len) {
        vesk_fatal("%s", malformed);
    }
    char *hex = hex_of(key, KEY_BYTES);
    memset(key, 0, sizeof key);
    return vesk_held(&held_text, hex);
}
