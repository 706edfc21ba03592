/* The HTTP client under std:http, over libcurl opened at run time (the
 * package libcurl4), so that building a program needs no development
 * package. Only http and https are fetched, redirects included. A request
 * gives a response handle whose status, body, headers and error the
 * program reads and then frees; the options (timeout, bearer token, pinned
 * key, user agent) hold for the thread's later requests.
 *
 * Without the library a request fails with an error naming the package. */
#define _POSIX_C_SOURCE 200809L
#include "vesk_rt.h"

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <strings.h>
#include <stdarg.h>
#include <unistd.h>

/* libcurl's option and information numbers, from its stable ABI. */
#define OPT_WRITEDATA 10001
#define OPT_URL 10002
#define OPT_ERRORBUFFER 10010
#define OPT_POSTFIELDS 10015
#define OPT_USERAGENT 10018
#define OPT_HTTPHEADER 10023
#define OPT_HEADERDATA 10029
#define OPT_CUSTOMREQUEST 10036
#define OPT_NOBODY 44
#define OPT_FOLLOWLOCATION 52
#define OPT_MAXREDIRS 68
#define OPT_HTTPGET 80
#define OPT_NOSIGNAL 99
#define OPT_TIMEOUT_MS 155
#define OPT_CONNECTTIMEOUT_MS 156
#define OPT_ACCEPT_ENCODING 10102
#define OPT_PINNEDPUBLICKEY 10230
#define OPT_PROTOCOLS_STR 10318
#define OPT_REDIR_PROTOCOLS_STR 10319
#define OPT_WRITEFUNCTION 20011
#define OPT_HEADERFUNCTION 20079
#define OPT_POSTFIELDSIZE_LARGE 30120
#define INFO_RESPONSE_CODE 0x200002
#define GLOBAL_DEFAULT 3
#define ERROR_SIZE 256

/* A body kept in memory is at most this; download() writes to a file. */
#define BODY_MAX (64L * 1024 * 1024)
#define RESPONSES_MAX 16

static struct {
    int (*global_init)(long);
    void *(*easy_init)(void);
    int (*easy_setopt)(void *, int, ...);
    int (*easy_perform)(void *);
    int (*easy_getinfo)(void *, int, ...);
    const char *(*easy_strerror)(int);
    void (*easy_cleanup)(void *);
    void *(*slist_append)(void *, const char *);
    void (*slist_free_all)(void *);
} curl;

static int loaded;
static char load_error[512];
static pthread_once_t load_once = PTHREAD_ONCE_INIT;

typedef struct {
    int used;
    int32_t status;
    vesk_text body, headers;
    char error[ERROR_SIZE + 512];
} response;

/* Per thread: its responses and the options of its requests. */
static _Thread_local response responses[RESPONSES_MAX];
static _Thread_local int32_t timeout_ms = 30000;
static _Thread_local char *bearer, *pin, *user_agent;
static _Thread_local char *held_text;

/* VESK_CURL_LIB names another file to open (a test's missing library). */
static void load(void) {
    const char *name = getenv("VESK_CURL_LIB");
    if (!name || !*name) name = "libcurl.so.4";
    void *lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char *why = dlerror();
        snprintf(load_error, sizeof load_error,
                 "std:http needs libcurl, which is not installed (Debian package libcurl4): %s", why ? why : name);
        return;
    }
    struct {
        const char *symbol;
        void **slot;
    } wanted[] = {
        {"curl_global_init", (void **)&curl.global_init},   {"curl_easy_init", (void **)&curl.easy_init},
        {"curl_easy_setopt", (void **)&curl.easy_setopt},   {"curl_easy_perform", (void **)&curl.easy_perform},
        {"curl_easy_getinfo", (void **)&curl.easy_getinfo}, {"curl_easy_strerror", (void **)&curl.easy_strerror},
        {"curl_easy_cleanup", (void **)&curl.easy_cleanup}, {"curl_slist_append", (void **)&curl.slist_append},
        {"curl_slist_free_all", (void **)&curl.slist_free_all},
    };
    for (size_t k = 0; k < sizeof wanted / sizeof wanted[0]; k++) {
        *wanted[k].slot = dlsym(lib, wanted[k].symbol);
        if (!*wanted[k].slot) {
            snprintf(load_error, sizeof load_error, "std:http: %s lacks %s", name, wanted[k].symbol);
            dlclose(lib);
            return;
        }
    }
    if (curl.global_init(GLOBAL_DEFAULT) != 0) {
        snprintf(load_error, sizeof load_error, "std:http: libcurl could not start");
        dlclose(lib);
        return;
    }
    loaded = 1;
}

static response *new_response(void) {
    for (int k = 0; k < RESPONSES_MAX; k++) {
        if (responses[k].used) continue;
        response *r = &responses[k];
        memset(r, 0, sizeof *r);
        r->used = 1;
        vesk_text_str(&r->body, "");
        vesk_text_str(&r->headers, "");
        return r;
    }
    vesk_fatal("std:http: more than %d responses held at once (free them)", RESPONSES_MAX);
}

static int32_t handle_of(response *r) { return (int32_t)(r - responses) + 1; }

static response *lookup(int32_t handle) {
    if (handle < 1 || handle > RESPONSES_MAX || !responses[handle - 1].used) {
        vesk_fatal("std:http: %d is no response", (int)handle);
    }
    return &responses[handle - 1];
}

typedef struct {
    response *r;
    FILE *file; /* download: the body goes there */
    long written;
    int too_big, has_nul;
} sink;

static size_t on_body(char *data, size_t size, size_t count, void *user) {
    sink *s = (sink *)user;
    size_t n = size * count;
    if (s->file) return fwrite(data, 1, n, s->file);
    if (s->written + (long)n > BODY_MAX) {
        s->too_big = 1;
        return 0;
    }
    if (memchr(data, '\0', n)) s->has_nul = 1;
    vesk_text_add(&s->r->body, data, n);
    s->written += (long)n;
    return n;
}

/* Header lines as "Name: value\n"; a redirect's status line starts them over. */
static size_t on_header(char *data, size_t size, size_t count, void *user) {
    sink *s = (sink *)user;
    size_t n = size * count;
    if (n >= 5 && memcmp(data, "HTTP/", 5) == 0) {
        s->r->headers.len = 0;
        s->r->headers.text[0] = '\0';
        return n;
    }
    size_t len = n;
    while (len > 0 && (data[len - 1] == '\n' || data[len - 1] == '\r')) len--;
    if (len > 0 && memchr(data, ':', len) && s->r->headers.len < 64 * 1024) {
        vesk_text_add(&s->r->headers, data, len);
        vesk_text_add(&s->r->headers, "\n", 1);
    }
    return n;
}

/* The program's header lines, one per line feed; a line holding a carriage
 * return or no colon is left out, so that no value can start a header of
 * its own. */
static void *header_list(const char *headers) {
    void *list = NULL;
    char line[8192];
    for (const char *h = headers ? headers : ""; *h;) {
        const char *nl = strchr(h, '\n');
        size_t n = nl ? (size_t)(nl - h) : strlen(h);
        if (n > 0 && n < sizeof line && memchr(h, ':', n) && !memchr(h, '\r', n)) {
            memcpy(line, h, n);
            line[n] = '\0';
            list = curl.slist_append(list, line);
        }
        h += n + (nl ? 1 : 0);
    }
    if (bearer && *bearer && !strchr(bearer, '\r') && !strchr(bearer, '\n')) {
        vesk_text t = {NULL, 0, 0};
        vesk_text_str(&t, "Authorization: Bearer ");
        vesk_text_str(&t, bearer);
        list = curl.slist_append(list, t.text);
        free(t.text);
    }
    return list;
}

/* Runs one request; the body goes to `file` when one is given. */
static response *perform(const char *method, const char *url, const char *headers, const char *body,
                         size_t body_len, FILE *file) {
    response *r = new_response();
    pthread_once(&load_once, load);
    if (!loaded) {
        snprintf(r->error, sizeof r->error, "%s", load_error);
        return r;
    }
    void *h = curl.easy_init();
    if (!h) {
        snprintf(r->error, sizeof r->error, "std:http: libcurl could not make a request");
        return r;
    }
    sink s = {r, file, 0, 0, 0};
    char errbuf[ERROR_SIZE] = "";
    void *list = header_list(headers);
    curl.easy_setopt(h, OPT_URL, url ? url : "");
    curl.easy_setopt(h, OPT_NOSIGNAL, 1L);
    curl.easy_setopt(h, OPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(h, OPT_REDIR_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(h, OPT_FOLLOWLOCATION, 1L);
    curl.easy_setopt(h, OPT_MAXREDIRS, 5L);
    curl.easy_setopt(h, OPT_TIMEOUT_MS, (long)timeout_ms);
    curl.easy_setopt(h, OPT_CONNECTTIMEOUT_MS, (long)(timeout_ms < 10000 ? timeout_ms : 10000));
    curl.easy_setopt(h, OPT_ACCEPT_ENCODING, "");
    curl.easy_setopt(h, OPT_ERRORBUFFER, errbuf);
    curl.easy_setopt(h, OPT_WRITEFUNCTION, on_body);
    curl.easy_setopt(h, OPT_WRITEDATA, (void *)&s);
    curl.easy_setopt(h, OPT_HEADERFUNCTION, on_header);
    curl.easy_setopt(h, OPT_HEADERDATA, (void *)&s);
    curl.easy_setopt(h, OPT_USERAGENT, user_agent && *user_agent ? user_agent : "vesk-http/1");
    if (pin && *pin) curl.easy_setopt(h, OPT_PINNEDPUBLICKEY, pin);
    if (list) curl.easy_setopt(h, OPT_HTTPHEADER, list);
    const char *m = method && *method ? method : "GET";
    if (body_len > 0 || (strcmp(m, "GET") != 0 && strcmp(m, "HEAD") != 0)) {
        curl.easy_setopt(h, OPT_POSTFIELDSIZE_LARGE, (int64_t)body_len);
        curl.easy_setopt(h, OPT_POSTFIELDS, body ? body : "");
    }
    if (strcmp(m, "HEAD") == 0) {
        curl.easy_setopt(h, OPT_NOBODY, 1L);
    } else if (strcmp(m, "GET") == 0 && body_len == 0) {
        curl.easy_setopt(h, OPT_HTTPGET, 1L);
    } else if (strcmp(m, "POST") != 0) {
        curl.easy_setopt(h, OPT_CUSTOMREQUEST, m);
    }
    int rc = curl.easy_perform(h);
    long code = 0;
    curl.easy_getinfo(h, INFO_RESPONSE_CODE, &code);
    r->status = (int32_t)code;
    if (s.too_big) {
        snprintf(r->error, sizeof r->error, "the response body is over %ld MiB (download() saves it to a file)",
                 BODY_MAX / (1024 * 1024));
    } else if (rc != 0) {
        snprintf(r->error, sizeof r->error, "%s", errbuf[0] ? errbuf : curl.easy_strerror(rc));
    } else if (s.has_nul) {
        snprintf(r->error, sizeof r->error, "the response body holds a NUL byte (download() saves it to a file)");
    }
    if (r->error[0]) {
        r->body.len = 0;
        r->body.text[0] = '\0';
    }
    if (list) curl.slist_free_all(list);
    curl.easy_cleanup(h);
    return r;
}

int32_t __vesk_http_request(const char *method, const char *url, const char *headers, const char *body) {
    return handle_of(perform(method, url, headers, body, body ? strlen(body) : 0, NULL));
}

/* The directory part of a path, "." for a bare name. */
static char *dir_of(const char *path) {
    const char *slash = strrchr(path, '/');
    if (!slash) return vesk_xstrdup(".");
    if (slash == path) return vesk_xstrdup("/");
    return vesk_xstrndup(path, (size_t)(slash - path));
}

/* GETs the URL into `path` through a temporary file of the same directory,
 * renamed into place only after a whole 2xx answer: an interrupted or
 * failed download leaves the path as it was. */
int32_t __vesk_http_download(const char *url, const char *path) {
    if (!path || !*path) {
        response *r = new_response();
        snprintf(r->error, sizeof r->error, "download: no file to write to");
        return handle_of(r);
    }
    char *dir = dir_of(path);
    vesk_text temp = {NULL, 0, 0};
    vesk_text_str(&temp, dir);
    vesk_text_str(&temp, "/.vesk-download-XXXXXX");
    free(dir);
    int fd = mkstemp(temp.text);
    if (fd < 0) {
        response *r = new_response();
        snprintf(r->error, sizeof r->error, "download: cannot write in the directory of %s: %s", path, strerror(errno));
        free(temp.text);
        return handle_of(r);
    }
    FILE *file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        unlink(temp.text);
        response *r = new_response();
        snprintf(r->error, sizeof r->error, "download: %s", strerror(errno));
        free(temp.text);
        return handle_of(r);
    }
    response *r = perform("GET", url, "", NULL, 0, file);
    int wrote = fflush(file) == 0 && !ferror(file) && fsync(fileno(file)) == 0;
    if (fclose(file) != 0) wrote = 0;
    if (!r->error[0] && !wrote) snprintf(r->error, sizeof r->error, "download: writing %s failed", path);
    if (!r->error[0] && r->status >= 200 && r->status < 300) {
        if (rename(temp.text, path) != 0) {
            snprintf(r->error, sizeof r->error, "download: cannot put the file at %s: %s", path, strerror(errno));
            unlink(temp.text);
        }
    } else {
        unlink(temp.text);
    }
    free(temp.text);
    return handle_of(r);
}

/* Sends the file's bytes as the body (method POST unless another is named). */
int32_t __vesk_http_upload(const char *method, const char *url, const char *path, const char *headers) {
    FILE *f = path ? fopen(path, "rb") : NULL;
    if (!f) {
        response *r = new_response();
        snprintf(r->error, sizeof r->error, "upload: cannot read %s: %s", path ? path : "", strerror(errno));
        return handle_of(r);
    }
    vesk_text data = {NULL, 0, 0};
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) vesk_text_add(&data, chunk, got);
    int bad = ferror(f);
    fclose(f);
    if (bad) {
        free(data.text);
        response *r = new_response();
        snprintf(r->error, sizeof r->error, "upload: reading %s failed", path);
        return handle_of(r);
    }
    response *r = perform(method && *method ? method : "POST", url, headers, data.text ? data.text : "", data.len, NULL);
    free(data.text);
    return handle_of(r);
}

int32_t __vesk_http_status(int32_t handle) { return lookup(handle)->status; }

char *__vesk_http_body(int32_t handle) { return vesk_held(&held_text, vesk_xstrdup(lookup(handle)->body.text)); }

char *__vesk_http_headers(int32_t handle) {
    return vesk_held(&held_text, vesk_xstrdup(lookup(handle)->headers.text));
}

/* Why the request failed (no answer at all, a body too big); "" when an
 * answer came, whatever its status. */
char *__vesk_http_error(int32_t handle) { return vesk_held(&held_text, vesk_xstrdup(lookup(handle)->error)); }

/* The value of the answer's first header of that name (any case). */
char *__vesk_http_find_header(int32_t handle, const char *name) {
    response *r = lookup(handle);
    size_t n = name ? strlen(name) : 0;
    for (const char *line = r->headers.text; n && *line;) {
        const char *nl = strchr(line, '\n');
        if (!nl) break;
        if (strncasecmp(line, name, n) == 0 && line[n] == ':') {
            const char *v = line + n + 1;
            while (*v == ' ' || *v == '\t') v++;
            return vesk_held(&held_text, vesk_xstrndup(v, (size_t)(nl - v)));
        }
        line = nl + 1;
    }
    return vesk_held(&held_text, vesk_xstrdup(""));
}

void __vesk_http_free(int32_t handle) {
    response *r = lookup(handle);
    free(r->body.text);
    free(r->headers.text);
    memset(r, 0, sizeof *r);
}

/* The whole time a later request may take, in milliseconds (1 at least). */
void __vesk_http_set_timeout(int32_t ms) { timeout_ms = ms < 1 ? 1 : ms; }

static void set_text(char **slot, const char *text) {
    free(*slot);
    *slot = text && *text ? vesk_xstrdup(text) : NULL;
}

/* A token sent as "Authorization: Bearer <token>" with later requests; ""
 * stops sending one. */
void __vesk_http_set_bearer(const char *token) { set_text(&bearer, token); }

/* The server's public key that later https requests insist on
 * ("sha256//<base64>", as libcurl pins it); "" pins none. */
void __vesk_http_set_pin(const char *key) { set_text(&pin, key); }

void __vesk_http_set_user_agent(const char *agent) { set_text(&user_agent, agent); }
