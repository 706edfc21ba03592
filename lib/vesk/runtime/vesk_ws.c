/* A WebSocket client for ws:// addresses behind std:ws.
 *
 * connect() does the opening handshake on the caller's thread (bounded by a
 * timeout), then a reader thread takes frames off the socket into a queue of
 * messages and writes a byte to a pipe for each, so a UI main loop can watch
 * the pipe (__vesk_ws_source) and no thread but the program's touches the UI.
 * What a peer sends is bounded: a frame over 16 MiB, a control frame over 125
 * bytes or a masked frame from the server closes the socket with an error.
 * TLS (wss://) is not built: such an address fails, never falls back. */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include "vesk_kept.h"
#include "vesk_rt.h"

#define WS_MAX_FRAME (16u * 1024u * 1024u)
#define WS_MAX_MESSAGE (64u * 1024u * 1024u)
#define WS_CONNECT_MS 5000

typedef struct WsMessage {
    struct WsMessage *next;
    int kind; /* 1 text, 2 binary */
    size_t len;
    unsigned char data[];
} WsMessage;

typedef struct {
    int fd;
    int notify[2]; /* a byte per message (and one at the end) for a main loop */
    pthread_t reader;
    int has_reader;
    pthread_mutex_t lock;
    pthread_cond_t arrived;
    WsMessage *head, *tail;
    int count;
    int open;       /* the handshake succeeded and no close yet */
    int last_kind;  /* of the message recv took last */
    char error[256];
} WsSocket;

/* The error of the last connect on this thread. */
static _Thread_local char ws_last_error[256];

/* Sockets by handle: a handle is a slot number, never reused, so a program
 * that keeps a copy of a closed socket gets "closed", never freed memory. */
static pthread_mutex_t ws_table_lock = PTHREAD_MUTEX_INITIALIZER;
static WsSocket **ws_table;
static int64_t ws_table_len, ws_table_cap;

static int64_t ws_register(WsSocket *s) {
    pthread_mutex_lock(&ws_table_lock);
    if (ws_table_len == ws_table_cap) {
        ws_table_cap = ws_table_cap ? ws_table_cap * 2 : 16;
        ws_table = vesk_xrealloc(ws_table, (size_t)ws_table_cap * sizeof *ws_table);
    }
    ws_table[ws_table_len++] = s;
    int64_t h = ws_table_len;
    pthread_mutex_unlock(&ws_table_lock);
    return h;
}

static WsSocket *ws_of(int64_t h) {
    pthread_mutex_lock(&ws_table_lock);
    WsSocket *s = h > 0 && h <= ws_table_len ? ws_table[h - 1] : NULL;
    pthread_mutex_unlock(&ws_table_lock);
    return s;
}

static void ws_fail(WsSocket *s, const char *fmt, const char *arg) {
    pthread_mutex_lock(&s->lock);
    if (!s->error[0]) snprintf(s->error, sizeof s->error, fmt, arg ? arg : "");
    s->open = 0;
    pthread_cond_broadcast(&s->arrived);
    pthread_mutex_unlock(&s->lock);
}

/* ---- SHA-1 and Base64, for the handshake's accept key ---- */

static uint32_t rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

static void sha1(const unsigned char *msg, size_t len, unsigned char out[20]) {
    uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    size_t total = ((len + 8) / 64 + 1) * 64;
    unsigned char *buf = vesk_xcalloc(total, 1);
    memcpy(buf, msg, len);
    buf[len] = 0x80;
    uint64_t bits = (uint64_t)len * 8;
    for (int i = 0; i < 8; ++i) buf[total - 1 - i] = (unsigned char)(bits >> (8 * i));
    for (size_t off = 0; off < total; off += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const unsigned char *p = buf + off + 4 * i;
            w[i] = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
        }
        for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d), k = 0x5A827999u;
            } else if (i < 40) {
                f = b ^ c ^ d, k = 0x6ED9EBA1u;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDCu;
            } else {
                f = b ^ c ^ d, k = 0xCA62C1D6u;
            }
            uint32_t t = rol(a, 5) + f + e + k + w[i];
            e = d, d = c, c = rol(b, 30), b = a, a = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    free(buf);
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 4; ++j) out[4 * i + j] = (unsigned char)(h[i] >> (24 - 8 * j));
    }
}

static void base64(const unsigned char *in, size_t len, char *out) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t o = 0;
    for (size_t i = 0; i < len; i += 3) {
        uint32_t v = (uint32_t)in[i] << 16 | (i + 1 < len ? (uint32_t)in[i + 1] << 8 : 0) | (i + 2 < len ? in[i + 2] : 0);
        out[o++] = digits[(v >> 18) & 63];
        out[o++] = digits[(v >> 12) & 63];
        out[o++] = i + 1 < len ? digits[(v >> 6) & 63] : '=';
        out[o++] = i + 2 < len ? digits[v & 63] : '=';
    }
    out[o] = '\0';
}

static void ws_random(unsigned char *out, size_t n) {
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    size_t got = 0;
    while (fd >= 0 && got < n) {
        ssize_t r = read(fd, out + got, n - got);
        if (r <= 0) break;
        got += (size_t)r;
    }
    if (fd >= 0) close(fd);
    /* Only the masking keys and the handshake nonce: unpredictability is
     * wanted, not secrecy, so a clock fallback is enough if urandom fails. */
    for (size_t i = got; i < n; ++i) out[i] = (unsigned char)(clock() * 31 + (clock_t)i * 17);
}

/* ---- raw I/O with a deadline ---- */

static int ws_wait(int fd, short events, int ms) {
    struct pollfd p = {fd, events, 0};
    int r;
    do {
        r = poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

static int ws_write_all(int fd, const unsigned char *p, size_t n) {
    while (n > 0) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return 0;
        p += w;
        n -= (size_t)w;
    }
    return 1;
}

static int ws_read_all(int fd, unsigned char *p, size_t n) {
    while (n > 0) {
        ssize_t r = recv(fd, p, n, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return 0;
        p += r;
        n -= (size_t)r;
    }
    return 1;
}

/* ---- the address and the handshake ---- */

typedef struct {
    char host[256];
    char port[8];
    char path[2048];
} WsAddress;

static const char *ws_parse(const char *url, WsAddress *a) {
    if (strncmp(url, "wss://", 6) == 0) return "wss:// is not supported yet (no TLS in std:ws): %s";
    if (strncmp(url, "ws://", 5) != 0) return "not a ws:// address: %s";
    const char *p = url + 5;
    const char *slash = strchr(p, '/');
    size_t hostport = slash ? (size_t)(slash - p) : strlen(p);
    const char *colon = memchr(p, ':', hostport);
    size_t hlen = colon ? (size_t)(colon - p) : hostport;
    if (hlen == 0 || hlen >= sizeof a->host) return "bad host in %s";
    memcpy(a->host, p, hlen);
    a->host[hlen] = '\0';
    if (colon) {
        size_t plen = hostport - hlen - 1;
        if (plen == 0 || plen >= sizeof a->port) return "bad port in %s";
        memcpy(a->port, colon + 1, plen);
        a->port[plen] = '\0';
        for (size_t i = 0; i < plen; ++i) {
            if (a->port[i] < '0' || a->port[i] > '9') return "bad port in %s";
        }
    } else {
        strcpy(a->port, "80");
    }
    const char *path = slash ? slash : "/";
    if (strlen(path) >= sizeof a->path) return "address too long: %s";
    for (const char *c = path; *c; ++c) {
        /* The path goes into the request line: no line breaks or spaces. */
        if ((unsigned char)*c <= 0x20 || *c == 0x7f) return "bad path in %s";
    }
    strcpy(a->path, path);
    return NULL;
}

static int ws_dial(const WsAddress *a, char *err, size_t errlen) {
    struct addrinfo hints, *res = NULL;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    int rc = getaddrinfo(a->host, a->port, &hints, &res);
    if (rc != 0) {
        snprintf(err, errlen, "%s: %s", a->host, gai_strerror(rc));
        return -1;
    }
    int fd = -1;
    for (struct addrinfo *ai = res; ai && fd < 0; ai = ai->ai_next) {
        fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) continue;
        int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int ok = connect(fd, ai->ai_addr, ai->ai_addrlen) == 0;
        if (!ok && errno == EINPROGRESS && ws_wait(fd, POLLOUT, WS_CONNECT_MS)) {
            int soerr = 0;
            socklen_t len = sizeof soerr;
            ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len) == 0 && soerr == 0;
            if (!ok) errno = soerr ? soerr : ETIMEDOUT;
        } else if (!ok && errno == EINPROGRESS) {
            errno = ETIMEDOUT;
        }
        if (!ok) {
            snprintf(err, errlen, "%s:%s: %s", a->host, a->port, strerror(errno));
            close(fd);
            fd = -1;
            continue;
        }
        fcntl(fd, F_SETFL, flags);
    }
    freeaddrinfo(res);
    return fd;
}

/* Sends the upgrade request and checks the answer: status 101 and the
 * accept key that proves the server read this request. */
static int ws_handshake(int fd, const WsAddress *a, char *err, size_t errlen) {
    unsigned char nonce[16];
    ws_random(nonce, sizeof nonce);
    char key[32];
    base64(nonce, sizeof nonce, key);
    char req[2600];
    int n = snprintf(req, sizeof req,
                     "GET %s HTTP/1.1\r\nHost: %s:%s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n",
                     a->path, a->host, a->port, key);
    if (n < 0 || (size_t)n >= sizeof req || !ws_write_all(fd, (unsigned char *)req, (size_t)n)) {
        snprintf(err, errlen, "handshake: %s", strerror(errno));
        return 0;
    }
    char resp[8192];
    size_t len = 0;
    while (len + 1 < sizeof resp) {
        if (!ws_wait(fd, POLLIN, WS_CONNECT_MS)) {
            snprintf(err, errlen, "handshake: no answer from %s", a->host);
            return 0;
        }
        /* One byte at a time: the first frame may follow the headers at once. */
        ssize_t r = recv(fd, resp + len, 1, 0);
        if (r <= 0) {
            snprintf(err, errlen, "handshake: connection closed by %s", a->host);
            return 0;
        }
        len += (size_t)r;
        resp[len] = '\0';
        if (len >= 4 && memcmp(resp + len - 4, "\r\n\r\n", 4) == 0) break;
    }
    if (len + 1 >= sizeof resp) {
        snprintf(err, errlen, "handshake: answer headers too long");
        return 0;
    }
    if (strncmp(resp, "HTTP/1.1 101", 12) != 0) {
        char *eol = strstr(resp, "\r\n");
        if (eol) *eol = '\0';
        snprintf(err, errlen, "handshake refused: %.200s", resp);
        return 0;
    }
    char joined[96];
    snprintf(joined, sizeof joined, "%s258EAFA5-E914-47DA-95CA-C5AB0DC85B11", key);
    unsigned char digest[20];
    sha1((unsigned char *)joined, strlen(joined), digest);
    char accept[32];
    base64(digest, sizeof digest, accept);
    for (char *line = strstr(resp, "\r\n"); line; line = strstr(line + 2, "\r\n")) {
        const char *name = "\r\nsec-websocket-accept:";
        size_t k = strlen(name);
        if (strncasecmp(line, name, k) != 0) continue;
        const char *v = line + k;
        while (*v == ' ' || *v == '\t') ++v;
        if (strncmp(v, accept, strlen(accept)) == 0) return 1;
        break;
    }
    snprintf(err, errlen, "handshake: wrong Sec-WebSocket-Accept");
    return 0;
}

/* ---- frames ---- */

static int ws_send_frame(WsSocket *s, int opcode, const unsigned char *data, size_t len) {
    unsigned char head[14];
    size_t h = 0;
    head[h++] = (unsigned char)(0x80 | opcode);
    if (len < 126) {
        head[h++] = (unsigned char)(0x80 | len);
    } else if (len <= 0xFFFF) {
        head[h++] = 0x80 | 126;
        head[h++] = (unsigned char)(len >> 8);
        head[h++] = (unsigned char)len;
    } else {
        head[h++] = 0x80 | 127;
        for (int i = 7; i >= 0; --i) head[h++] = (unsigned char)((uint64_t)len >> (8 * i));
    }
    unsigned char mask[4];
    ws_random(mask, 4);
    memcpy(head + h, mask, 4);
    h += 4;
    unsigned char *masked = vesk_xmalloc(len);
    for (size_t i = 0; i < len; ++i) masked[i] = data[i] ^ mask[i % 4];
    /* The reader thread answers pings: one writer at a time. */
    pthread_mutex_lock(&s->lock);
    int ok = s->fd >= 0 && ws_write_all(s->fd, head, h) && ws_write_all(s->fd, masked, len);
    pthread_mutex_unlock(&s->lock);
    free(masked);
    return ok;
}

static void ws_queue(WsSocket *s, int kind, unsigned char *data, size_t len) {
    WsMessage *m = vesk_xmalloc(sizeof *m + len + 1);
    m->next = NULL;
    m->kind = kind;
    m->len = len;
    if (len) memcpy(m->data, data, len);
    m->data[len] = '\0';
    pthread_mutex_lock(&s->lock);
    if (s->tail) {
        s->tail->next = m;
    } else {
        s->head = m;
    }
    s->tail = m;
    s->count++;
    pthread_cond_broadcast(&s->arrived);
    pthread_mutex_unlock(&s->lock);
    char c = 'm';
    ssize_t w = write(s->notify[1], &c, 1);
    (void)w;
}

static void *ws_reader(void *arg) {
    WsSocket *s = arg;
    unsigned char *message = NULL;
    size_t mlen = 0;
    int mkind = 0;
    for (;;) {
        unsigned char h[2];
        if (!ws_read_all(s->fd, h, 2)) {
            ws_fail(s, "connection closed%s", "");
            break;
        }
        int fin = h[0] & 0x80, opcode = h[0] & 0x0F;
        if (h[1] & 0x80) {
            ws_fail(s, "protocol error: a masked frame from the server%s", "");
            break;
        }
        uint64_t len = h[1] & 0x7F;
        if (len == 126 || len == 127) {
            unsigned char ext[8];
            size_t n = len == 126 ? 2 : 8;
            if (!ws_read_all(s->fd, ext, n)) {
                ws_fail(s, "connection closed%s", "");
                break;
            }
            len = 0;
            for (size_t i = 0; i < n; ++i) len = len << 8 | ext[i];
        }
        int control = opcode >= 8;
        if (control && (len > 125 || !fin)) {
            ws_fail(s, "protocol error: a control frame over 125 bytes%s", "");
            break;
        }
        if (len > WS_MAX_FRAME) {
            ws_fail(s, "frame too large: over 16 MiB%s", "");
            break;
        }
        if (!control && mlen + len > WS_MAX_MESSAGE) {
            ws_fail(s, "message too large: over 64 MiB%s", "");
            break;
        }
        unsigned char *payload = vesk_xmalloc((size_t)len + 1);
        if (len && !ws_read_all(s->fd, payload, (size_t)len)) {
            free(payload);
            ws_fail(s, "connection closed%s", "");
            break;
        }
        if (opcode == 8) { /* close: answer it, then stop */
            ws_send_frame(s, 8, payload, len >= 2 ? 2 : 0);
            free(payload);
            ws_fail(s, "closed by the server%s", "");
            break;
        }
        if (opcode == 9) {
            ws_send_frame(s, 10, payload, (size_t)len);
            free(payload);
            continue;
        }
        if (opcode == 10) {
            free(payload);
            continue;
        }
        if (opcode == 1 || opcode == 2) {
            if (message) {
                free(payload);
                ws_fail(s, "protocol error: a new message inside a fragmented one%s", "");
                break;
            }
            mkind = opcode;
        } else if (opcode != 0 || !message) {
            if (opcode != 0 || !mkind) {
                free(payload);
                ws_fail(s, "protocol error: unknown frame%s", "");
                break;
            }
        }
        message = vesk_xrealloc(message, mlen + (size_t)len + 1);
        memcpy(message + mlen, payload, (size_t)len);
        mlen += (size_t)len;
        free(payload);
        if (fin) {
            ws_queue(s, mkind, message, mlen);
            free(message);
            message = NULL;
            mlen = 0;
            mkind = 0;
        }
    }
    free(message);
    /* The end is news too: a watching loop wakes and sees is_open false. */
    char c = 'e';
    ssize_t w = write(s->notify[1], &c, 1);
    (void)w;
    return NULL;
}

/* ---- the interface ---- */

static WsSocket *ws_new(void) {
    WsSocket *s = vesk_xcalloc(1, sizeof *s);
    s->fd = -1;
    s->notify[0] = s->notify[1] = -1;
    pthread_mutex_init(&s->lock, NULL);
    pthread_cond_init(&s->arrived, NULL);
    return s;
}

/* Always a socket (also a failed one, whose error says why), so error()
 * works on what connect gave. */
int64_t __vesk_ws_connect(const char *url) {
    WsSocket *s = ws_new();
    WsAddress a;
    char err[200] = "";
    const char *bad = ws_parse(url ? url : "", &a);
    if (bad) {
        snprintf(s->error, sizeof s->error, bad, url ? url : "");
    } else if ((s->fd = ws_dial(&a, err, sizeof err)) < 0 || !ws_handshake(s->fd, &a, err, sizeof err)) {
        snprintf(s->error, sizeof s->error, "%s", err);
    } else if (pipe(s->notify) != 0) {
        snprintf(s->error, sizeof s->error, "pipe: %s", strerror(errno));
    } else {
        fcntl(s->notify[0], F_SETFD, FD_CLOEXEC);
        fcntl(s->notify[1], F_SETFD, FD_CLOEXEC);
        fcntl(s->notify[0], F_SETFL, O_NONBLOCK);
        fcntl(s->notify[1], F_SETFL, O_NONBLOCK);
        s->open = 1;
        if (pthread_create(&s->reader, NULL, ws_reader, s) == 0) {
            s->has_reader = 1;
        } else {
            s->open = 0;
            snprintf(s->error, sizeof s->error, "cannot start the reader thread");
        }
    }
    if (!s->open && s->fd >= 0) {
        close(s->fd);
        s->fd = -1;
    }
    snprintf(ws_last_error, sizeof ws_last_error, "%s", s->error);
    return ws_register(s);
}

char *__vesk_ws_last_error(void) { return vesk_kept_text(vesk_xstrdup(ws_last_error)); }

char *__vesk_ws_error(int64_t h) {
    WsSocket *s = ws_of(h);
    if (!s) return vesk_kept_text(vesk_xstrdup(h > 0 ? "closed" : "not connected"));
    pthread_mutex_lock(&s->lock);
    char *out = vesk_xstrdup(s->error);
    pthread_mutex_unlock(&s->lock);
    return vesk_kept_text(out);
}

int32_t __vesk_ws_is_open(int64_t h) {
    WsSocket *s = ws_of(h);
    if (!s) return 0;
    pthread_mutex_lock(&s->lock);
    int open = s->open;
    pthread_mutex_unlock(&s->lock);
    return open;
}

int32_t __vesk_ws_send(int64_t h, const char *text) {
    WsSocket *s = ws_of(h);
    if (!s || !__vesk_ws_is_open(h) || !text) return 0;
    return ws_send_frame(s, 1, (const unsigned char *)text, strlen(text));
}

int32_t __vesk_ws_send_bytes(int64_t h, const unsigned char *bytes) {
    WsSocket *s = ws_of(h);
    if (!s || !__vesk_ws_is_open(h)) return 0;
    size_t n = bytes ? (size_t)vesk_array_count(bytes) : 0;
    return ws_send_frame(s, 2, bytes ? bytes : (const unsigned char *)"", n);
}

int32_t __vesk_ws_pending(int64_t h) {
    WsSocket *s = ws_of(h);
    if (!s) return 0;
    pthread_mutex_lock(&s->lock);
    int n = s->count;
    pthread_mutex_unlock(&s->lock);
    return n;
}

/* The next message, waiting up to timeout_ms (0: only what is there, below 0:
 * until one comes or the socket ends); NULL when none. */
static WsMessage *ws_take(WsSocket *s, int32_t timeout_ms) {
    pthread_mutex_lock(&s->lock);
    if (!s->head && timeout_ms != 0 && s->open) {
        struct timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        if (timeout_ms > 0) {
            until.tv_sec += timeout_ms / 1000;
            until.tv_nsec += (long)(timeout_ms % 1000) * 1000000L;
            if (until.tv_nsec >= 1000000000L) until.tv_sec++, until.tv_nsec -= 1000000000L;
        }
        while (!s->head && s->open) {
            if (timeout_ms < 0) {
                pthread_cond_wait(&s->arrived, &s->lock);
            } else if (pthread_cond_timedwait(&s->arrived, &s->lock, &until) != 0) {
                break;
            }
        }
    }
    WsMessage *m = s->head;
    if (m) {
        s->head = m->next;
        if (!s->head) s->tail = NULL;
        s->count--;
        s->last_kind = m->kind;
    }
    pthread_mutex_unlock(&s->lock);
    return m;
}

char *__vesk_ws_recv(int64_t h, int32_t timeout_ms) {
    WsSocket *s = ws_of(h);
    WsMessage *m = s ? ws_take(s, timeout_ms) : NULL;
    if (!m) return vesk_kept_text(vesk_xstrdup(""));
    /* A binary message read as text stops at its first zero byte. */
    char *out = vesk_xstrdup((const char *)m->data);
    free(m);
    return vesk_kept_text(out);
}

void *__vesk_ws_recv_bytes(int64_t h, int32_t timeout_ms) {
    WsSocket *s = ws_of(h);
    WsMessage *m = s ? ws_take(s, timeout_ms) : NULL;
    size_t n = m ? m->len : 0;
    unsigned char *out = vesk_array_alloc((int64_t)n, 1);
    if (n) memcpy(out, m->data, n);
    free(m);
    return vesk_kept_array(out);
}

/* 1 for text, 2 for binary: the kind of the message taken last. */
int32_t __vesk_ws_kind(int64_t h) {
    WsSocket *s = ws_of(h);
    if (!s) return 0;
    pthread_mutex_lock(&s->lock);
    int k = s->last_kind;
    pthread_mutex_unlock(&s->lock);
    return k;
}

/* The file descriptor a main loop watches: readable when a message came or
 * the socket ended (-1 for a socket that never opened). */
int32_t __vesk_ws_source(int64_t h) {
    WsSocket *s = ws_of(h);
    return s && s->notify[0] >= 0 ? s->notify[0] : -1;
}

/* The UI runtime's watch of a descriptor, when the program links it: an id
 * that its poll returns whenever the descriptor has news. */
extern int32_t __vesk_ui_watch_fd(int64_t app, int32_t fd) __attribute__((weak));

/* Listens on the socket from a UI main loop: the id its poll returns when
 * messages wait or the socket ends; 0 without a UI or an open socket. */
int32_t __vesk_ws_watch(int64_t h, int64_t app) {
    WsSocket *s = ws_of(h);
    if (!s || s->notify[0] < 0 || !__vesk_ui_watch_fd) return 0;
    return __vesk_ui_watch_fd(app, s->notify[0]);
}

/* Sends a close frame, stops the reader and frees everything; the handle
 * answers "closed" from then on. */
void __vesk_ws_close(int64_t h) {
    WsSocket *s = ws_of(h);
    if (!s) return;
    pthread_mutex_lock(&ws_table_lock);
    ws_table[h - 1] = NULL;
    pthread_mutex_unlock(&ws_table_lock);
    if (__vesk_ws_is_open(h)) ws_send_frame(s, 8, (const unsigned char *)"\x03\xe8", 2);
    pthread_mutex_lock(&s->lock);
    s->open = 0;
    if (!s->error[0]) snprintf(s->error, sizeof s->error, "closed");
    pthread_mutex_unlock(&s->lock);
    if (s->fd >= 0) shutdown(s->fd, SHUT_RDWR);
    if (s->has_reader) pthread_join(s->reader, NULL);
    if (s->fd >= 0) close(s->fd);
    for (int i = 0; i < 2; ++i) {
        if (s->notify[i] >= 0) close(s->notify[i]);
    }
    for (WsMessage *m = s->head; m;) {
        WsMessage *next = m->next;
        free(m);
        m = next;
    }
    pthread_mutex_destroy(&s->lock);
    pthread_cond_destroy(&s->arrived);
    free(s);
}
