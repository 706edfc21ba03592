/* The HTTP/1.1 server under std:server. Requests are served strictly one at
 * a time: __vesk_server_accept reads from every open connection until one
 * holds a whole request, makes it the current one and returns; the program
 * answers it with __vesk_server_respond before it asks for the next. A
 * stalled client cannot hold the loop: a request must arrive within 10 s of
 * its first byte (else 408), its header block within 16 KiB (else 431) and
 * its body within 1 MiB (else 413). Kept-alive connections wait in the same
 * poll set. Nothing of a request is ever logged. */
#define _POSIX_C_SOURCE 200809L
#define _DEFAULT_SOURCE
#include "vesk_rt.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <strings.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#define HEADER_MAX (16 * 1024)
#define BODY_MAX (1024 * 1024)
#define REQUEST_MS 10000
#define IDLE_MS 10000
#define DRAIN_MS 1000
#define CONNS_MAX 64
#define SERVERS_MAX 8

typedef enum { IDLE, READING, DRAINING } conn_state;

typedef struct {
    int fd;
    conn_state state;
    char *buf;
    size_t len, cap;
    int64_t deadline; /* monotonic ms */
    int continued;    /* "100 Continue" sent for the request being read */
    char peer[64];
} conn;

typedef struct {
    int used;
    int fd;
    int port;
    conn conns[CONNS_MAX];
    size_t nconns;
    /* The current request: the connection it came on (-1 for none) and its
     * parts, each a new text. */
    int cur;
    size_t consumed;
    int keep_alive, head;
    char *method, *path, *query, *body, *headers;
} server;

static server servers[SERVERS_MAX];
static pthread_mutex_t servers_lock = PTHREAD_MUTEX_INITIALIZER;
static _Thread_local char *held_text;

static int64_t now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static server *lookup(int32_t handle) {
    if (handle < 1 || handle > SERVERS_MAX || !servers[handle - 1].used) {
        vesk_fatal("server: %d is no open server", (int)handle);
    }
    return &servers[handle - 1];
}

static void clear_request(server *s) {
    free(s->method);
    free(s->path);
    free(s->query);
    free(s->body);
    free(s->headers);
    s->method = s->path = s->query = s->body = s->headers = NULL;
    s->cur = -1;
    s->consumed = 0;
}

static void drop_conn(server *s, size_t k) {
    close(s->conns[k].fd);
    free(s->conns[k].buf);
    s->conns[k] = s->conns[--s->nconns];
    if (s->cur == (int)s->nconns) s->cur = (int)k;
}

/* Writes on a non-blocking socket, waiting while it is full; a client that
 * takes nothing for 10 s, or went away, loses the rest. */
static void send_all(int fd, const char *p, size_t n) {
    while (n > 0) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd out = {fd, POLLOUT, 0};
            if (poll(&out, 1, REQUEST_MS) <= 0) return;
            continue;
        }
        if (w <= 0) return;
        p += w;
        n -= (size_t)w;
    }
}

static const char *reason(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 411: return "Length Required";
        case 413: return "Content Too Large";
        case 422: return "Unprocessable Content";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
        default: return "Status";
    }
}

/* Answers a request the server refuses by itself and stops reading from
 * the connection: what the client still sends is read and dropped for a
 * moment, so that it sees the answer rather than a reset. */
static void refuse(server *s, size_t k, int status) {
    conn *c = &s->conns[k];
    char text[512];
    int n = snprintf(text, sizeof text,
                     "HTTP/1.1 %d %s\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                     "Connection: close\r\n\r\n{\"error\": \"%s\"}",
                     status, reason(status), (int)strlen(reason(status)) + 13, reason(status));
    send_all(c->fd, text, (size_t)n);
    shutdown(c->fd, SHUT_WR);
    c->state = DRAINING;
    c->len = 0;
    c->deadline = now_ms() + DRAIN_MS;
}

static int token_char(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           (ch && strchr("!#$%&'*+-.^_`|~", ch));
}

/* The end of the header block in buf (the index after its blank line), or 0. */
static size_t header_end(const char *buf, size_t len) {
    for (size_t k = 0; k + 1 < len; k++) {
        if (buf[k] != '\n') continue;
        if (buf[k + 1] == '\n') return k + 2;
        if (k + 2 < len && buf[k + 1] == '\r' && buf[k + 2] == '\n') return k + 3;
    }
    return 0;
}

/* The next line of [*p, end) without its line end, or NULL past the end. */
static char *next_line(char **p, char *end) {
    if (*p >= end) return NULL;
    char *line = *p;
    char *nl = memchr(line, '\n', (size_t)(end - line));
    if (!nl) nl = end;
    *p = nl + 1;
    if (nl > line && nl[-1] == '\r') nl--;
    *nl = '\0';
    return line;
}

static char *trimmed(char *s) {
    while (*s == ' ' || *s == '\t') s++;
    size_t n = strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) s[--n] = '\0';
    return s;
}

typedef enum { NEED_MORE, READY, REFUSED } parse_result;

/* Tries to take a whole request from connection k. */
static parse_result take_request(server *s, size_t k) {
    conn *c = &s->conns[k];
    size_t end = header_end(c->buf, c->len);
    if (!end) {
        if (c->len > HEADER_MAX) {
            refuse(s, k, 431);
            return REFUSED;
        }
        return NEED_MORE;
    }
    if (end > HEADER_MAX) {
        refuse(s, k, 431);
        return REFUSED;
    }
    if (memchr(c->buf, '\0', end)) {
        refuse(s, k, 400);
        return REFUSED;
    }
    /* Parsed on a copy: the buffer keeps the bytes until the body is in. */
    char *block = vesk_xstrndup(c->buf, end);
    char *p = block, *stop = block + end;
    char *line = next_line(&p, stop);
    while (line && !*line) line = next_line(&p, stop); /* blank lines before a request are allowed */
    char *method = line;
    char *sp1 = line ? strchr(line, ' ') : NULL;
    char *sp2 = sp1 ? strchr(sp1 + 1, ' ') : NULL;
    int status = 0;
    if (!sp2 || strchr(sp2 + 1, ' ')) status = 400;
    if (!status) {
        *sp1 = *sp2 = '\0';
        for (char *m = line; *m; m++) {
            if (!token_char(*m)) status = 400;
        }
        if (!*line || sp1[1] != '/') status = 400;
        if (!status && strcmp(sp2 + 1, "HTTP/1.1") != 0 && strcmp(sp2 + 1, "HTTP/1.0") != 0) {
            status = strncmp(sp2 + 1, "HTTP/", 5) == 0 ? 505 : 400;
        }
    }
    int http10 = !status && strcmp(sp2 + 1, "HTTP/1.0") == 0;
    long long length = 0;
    int have_length = 0, close_asked = 0, keep_asked = 0, expect = 0;
    vesk_text headers = {NULL, 0, 0};
    vesk_text_str(&headers, "");
    while (!status && (line = next_line(&p, stop)) && *line) {
        char *colon = strchr(line, ':');
        if (line[0] == ' ' || line[0] == '\t' || !colon || colon == line) {
            status = 400; /* folded or nameless lines */
            break;
        }
        *colon = '\0';
        for (char *n = line; *n; n++) {
            if (!token_char(*n)) status = 400;
            if (*n >= 'A' && *n <= 'Z') *n = (char)(*n - 'A' + 'a');
        }
        char *value = trimmed(colon + 1);
        if (strcmp(line, "content-length") == 0) {
            char *endp = NULL;
            errno = 0;
            long long v = strtoll(value, &endp, 10);
            if (!*value || *endp || v < 0 || errno || (have_length && v != length)) status = 400;
            length = v;
            have_length = 1;
        } else if (strcmp(line, "transfer-encoding") == 0) {
            status = 411; /* chunked bodies are not taken: a length is asked for */
        } else if (strcmp(line, "connection") == 0) {
            if (strstr(value, "close") || strstr(value, "Close")) close_asked = 1;
            if (strstr(value, "keep-alive") || strstr(value, "Keep-Alive")) keep_asked = 1;
        } else if (strcmp(line, "expect") == 0) {
            expect = 1;
        }
        vesk_text_str(&headers, line);
        vesk_text_str(&headers, ": ");
        vesk_text_str(&headers, value);
        vesk_text_str(&headers, "\n");
    }
    if (!status && length > BODY_MAX) status = 413;
    if (status) {
        free(block);
        free(headers.text);
        refuse(s, k, status);
        return REFUSED;
    }
    if ((size_t)length > c->len - end) {
        if (expect && !c->continued) {
            send_all(c->fd, "HTTP/1.1 100 Continue\r\n\r\n", 25);
            c->continued = 1;
        }
        free(block);
        free(headers.text);
        return NEED_MORE;
    }
    if (memchr(c->buf + end, '\0', (size_t)length)) {
        free(block);
        free(headers.text);
        refuse(s, k, 400);
        return REFUSED;
    }
    char *target = sp1 + 1;
    char *hash = strchr(target, '#');
    if (hash) *hash = '\0';
    char *q = strchr(target, '?');
    if (q) *q++ = '\0';
    s->method = vesk_xstrdup(method);
    s->path = vesk_xstrdup(target);
    s->query = vesk_xstrdup(q ? q : "");
    s->body = vesk_xstrndup(c->buf + end, (size_t)length);
    s->headers = headers.text;
    s->head = strcmp(method, "HEAD") == 0;
    s->keep_alive = http10 ? keep_asked && !close_asked : !close_asked;
    s->cur = (int)k;
    s->consumed = end + (size_t)length;
    free(block);
    return READY;
}

static _Noreturn void listen_failed(const char *host, int32_t port, const char *why) {
    vesk_fatal("serve: cannot listen on %s port %d: %s", host, (int)port, why);
}

/* Opens a listening socket on host:port (port 0: one the kernel picks) and
 * names it on standard error: "[server] listening on http://host:port".
 * Answers a handle from 1 up; a server that cannot listen ends the program
 * with the reason. */
int32_t __vesk_server_listen(const char *host, int32_t port) {
    if (!host || !*host) host = "127.0.0.1";
    if (port < 0 || port > 65535) listen_failed(host, port, "a port is 0 to 65535");
    char service[16];
    snprintf(service, sizeof service, "%d", (int)port);
    struct addrinfo hints, *found = NULL;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    int rc = getaddrinfo(host, service, &hints, &found);
    if (rc != 0) listen_failed(host, port, gai_strerror(rc));
    int fd = -1, why = 0;
    for (struct addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0) continue;
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 128) != 0) {
            why = errno;
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) listen_failed(host, port, strerror(why ? why : EADDRNOTAVAIL));
    struct sockaddr_storage bound;
    socklen_t blen = sizeof bound;
    int real_port = (int)port;
    if (getsockname(fd, (struct sockaddr *)&bound, &blen) == 0) {
        real_port = bound.ss_family == AF_INET6 ? ntohs(((struct sockaddr_in6 *)&bound)->sin6_port)
                                                : ntohs(((struct sockaddr_in *)&bound)->sin_port);
    }
    pthread_mutex_lock(&servers_lock);
    int handle = 0;
    for (int k = 0; k < SERVERS_MAX && !handle; k++) {
        if (servers[k].used) continue;
        memset(&servers[k], 0, sizeof servers[k]);
        servers[k].used = 1;
        servers[k].fd = fd;
        servers[k].port = real_port;
        servers[k].cur = -1;
        handle = k + 1;
    }
    pthread_mutex_unlock(&servers_lock);
    if (!handle) {
        close(fd);
        listen_failed(host, port, "too many servers open in one program");
    }
    int v6 = strchr(host, ':') != NULL;
    fprintf(stderr, "[server] listening on http://%s%s%s:%d\n", v6 ? "[" : "", host, v6 ? "]" : "", real_port);
    fflush(stderr);
    return handle;
}

int32_t __vesk_server_port(int32_t handle) { return lookup(handle)->port; }

static void accept_new(server *s) {
    for (;;) {
        struct sockaddr_storage from;
        socklen_t flen = sizeof from;
        int fd = accept(s->fd, (struct sockaddr *)&from, &flen);
        if (fd < 0) return;
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        if (s->nconns == CONNS_MAX) {
            /* Full: the connection that has waited longest without a request goes. */
            size_t oldest = CONNS_MAX;
            for (size_t k = 0; k < s->nconns; k++) {
                if (s->conns[k].state == IDLE && (oldest == CONNS_MAX || s->conns[k].deadline < s->conns[oldest].deadline)) {
                    oldest = k;
                }
            }
            if (oldest == CONNS_MAX) {
                close(fd);
                continue;
            }
            drop_conn(s, oldest);
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        conn *c = &s->conns[s->nconns++];
        memset(c, 0, sizeof *c);
        c->fd = fd;
        c->state = IDLE;
        c->deadline = now_ms() + REQUEST_MS;
        char addr[INET6_ADDRSTRLEN] = "?";
        int peer_port = 0;
        if (from.ss_family == AF_INET) {
            inet_ntop(AF_INET, &((struct sockaddr_in *)&from)->sin_addr, addr, sizeof addr);
            peer_port = ntohs(((struct sockaddr_in *)&from)->sin_port);
        } else if (from.ss_family == AF_INET6) {
            inet_ntop(AF_INET6, &((struct sockaddr_in6 *)&from)->sin6_addr, addr, sizeof addr);
            peer_port = ntohs(((struct sockaddr_in6 *)&from)->sin6_port);
        }
        snprintf(c->peer, sizeof c->peer, "%s:%d", addr, peer_port);
    }
}

/* Reads what connection k has; 0 when it is to be dropped. */
static int read_conn(server *s, size_t k) {
    conn *c = &s->conns[k];
    for (;;) {
        if (c->state == DRAINING) {
            char junk[4096];
            ssize_t r = recv(c->fd, junk, sizeof junk, 0);
            if (r > 0) continue;
            return r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        }
        if (c->cap - c->len < 4096) {
            size_t cap = c->cap ? c->cap * 2 : 8192;
            c->buf = (char *)vesk_xrealloc(c->buf, cap);
            c->cap = cap;
        }
        ssize_t r = recv(c->fd, c->buf + c->len, c->cap - c->len - 1, 0);
        if (r > 0) {
            if (c->state == IDLE) {
                c->state = READING;
                c->deadline = now_ms() + REQUEST_MS;
            }
            c->len += (size_t)r;
            /* Enough to refuse: more of an oversized request is not kept. */
            if (c->len > (size_t)HEADER_MAX + BODY_MAX + 8192) return 1;
            continue;
        }
        if (r == 0) return 0;
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
}

void __vesk_server_drop(int32_t handle);

/* Waits for the next whole request and makes it the current one: 1, or 0
 * when the listening socket failed. A request still unanswered is dropped
 * first. */
int32_t __vesk_server_accept(int32_t handle) {
    server *s = lookup(handle);
    if (s->cur >= 0) __vesk_server_drop(handle);
    struct pollfd fds[CONNS_MAX + 1];
    for (;;) {
        /* Requests already in a buffer (pipelined) first. */
        for (size_t k = 0; k < s->nconns; k++) {
            if (s->conns[k].state == READING && take_request(s, k) == READY) return 1;
        }
        int64_t now = now_ms();
        for (size_t k = 0; k < s->nconns;) {
            conn *c = &s->conns[k];
            if (now < c->deadline) {
                k++;
            } else if (c->state == READING) {
                refuse(s, k, 408);
                k++;
            } else {
                drop_conn(s, k);
            }
        }
        int64_t wait = IDLE_MS;
        fds[0].fd = s->fd;
        fds[0].events = POLLIN;
        for (size_t k = 0; k < s->nconns; k++) {
            fds[k + 1].fd = s->conns[k].fd;
            fds[k + 1].events = POLLIN;
            fds[k + 1].revents = 0;
            if (s->conns[k].deadline - now < wait) wait = s->conns[k].deadline - now;
        }
        if (wait < 0) wait = 0;
        size_t polled = s->nconns;
        int n = poll(fds, polled + 1, (int)wait + 1);
        if (n < 0 && errno != EINTR) return 0;
        if (n <= 0) continue;
        /* Everything that came is read first; the requests are then taken
         * in the order of the connections, at the top of the loop. */
        char dead[CONNS_MAX] = {0};
        for (size_t k = 0; k < polled; k++) {
            if (fds[k + 1].revents && !read_conn(s, k)) dead[k] = 1;
        }
        /* Backwards: dropping a connection moves the last one into its place. */
        for (size_t k = polled; k-- > 0;) {
            if (dead[k]) drop_conn(s, k);
        }
        if (fds[0].revents & POLLIN) accept_new(s);
        if (fds[0].revents & (POLLERR | POLLNVAL)) return 0;
    }
}

static char *answer(const char *text) { return vesk_held(&held_text, vesk_xstrdup(text ? text : "")); }

static server *current(int32_t handle) {
    server *s = lookup(handle);
    if (s->cur < 0) vesk_fatal("server: no request is being served");
    return s;
}

char *__vesk_server_method(int32_t handle) { return answer(current(handle)->method); }
char *__vesk_server_path(int32_t handle) { return answer(current(handle)->path); }
char *__vesk_server_query(int32_t handle) { return answer(current(handle)->query); }
char *__vesk_server_body(int32_t handle) { return answer(current(handle)->body); }
char *__vesk_server_peer(int32_t handle) {
    server *s = current(handle);
    return answer(s->conns[s->cur].peer);
}
/* Every header line as "name: value\n", names in lowercase. */
char *__vesk_server_headers(int32_t handle) { return answer(current(handle)->headers); }

/* The value of the first header of that name (any case); "" without one. */
char *__vesk_server_header(int32_t handle, const char *name) {
    server *s = current(handle);
    size_t n = name ? strlen(name) : 0;
    for (const char *line = s->headers; n && *line;) {
        const char *nl = strchr(line, '\n');
        if (!nl) break;
        if (strncasecmp(line, name, n) == 0 && line[n] == ':' && line[n + 1] == ' ') {
            return vesk_held(&held_text, vesk_xstrndup(line + n + 2, (size_t)(nl - line - n - 2)));
        }
        line = nl + 1;
    }
    return answer("");
}

/* Answers the current request. `headers` are "Name: value" lines separated
 * by line feeds; a line without a colon, or one holding a carriage return,
 * is left out, so that no text of the program can start a header of its
 * own. The length and the connection header are the server's. */
void __vesk_server_respond(int32_t handle, int32_t status, const char *headers, const char *body) {
    server *s = current(handle);
    conn *c = &s->conns[s->cur];
    if (status < 100 || status > 999) status = 500;
    int bodiless = status == 204 || status == 304 || (status >= 100 && status < 200);
    size_t blen = body && !bodiless ? strlen(body) : 0;
    vesk_text out = {NULL, 0, 0};
    char line[128];
    snprintf(line, sizeof line, "HTTP/1.1 %d %s\r\n", (int)status, reason((int)status));
    vesk_text_str(&out, line);
    for (const char *h = headers ? headers : ""; *h;) {
        const char *nl = strchr(h, '\n');
        size_t n = nl ? (size_t)(nl - h) : strlen(h);
        const char *colon = memchr(h, ':', n);
        if (colon && colon != h && !memchr(h, '\r', n)) {
            vesk_text_add(&out, h, n);
            vesk_text_str(&out, "\r\n");
        }
        h += n + (nl ? 1 : 0);
    }
    if (!bodiless) {
        snprintf(line, sizeof line, "Content-Length: %zu\r\n", blen);
        vesk_text_str(&out, line);
    }
    vesk_text_str(&out, s->keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n");
    if (!s->head && blen) vesk_text_add(&out, body, blen);
    send_all(c->fd, out.text, out.len);
    free(out.text);
    if (s->keep_alive) {
        memmove(c->buf, c->buf + s->consumed, c->len - s->consumed);
        c->len -= s->consumed;
        c->continued = 0;
        c->state = c->len ? READING : IDLE;
        c->deadline = now_ms() + (c->len ? REQUEST_MS : IDLE_MS);
        clear_request(s);
    } else {
        size_t k = (size_t)s->cur;
        clear_request(s);
        drop_conn(s, k);
    }
}

/* Closes the current request's connection without an answer. */
void __vesk_server_drop(int32_t handle) {
    server *s = lookup(handle);
    if (s->cur < 0) return;
    size_t k = (size_t)s->cur;
    clear_request(s);
    drop_conn(s, k);
}

void __vesk_server_close(int32_t handle) {
    server *s = lookup(handle);
    clear_request(s);
    while (s->nconns) drop_conn(s, s->nconns - 1);
    close(s->fd);
    pthread_mutex_lock(&servers_lock);
    s->used = 0;
    pthread_mutex_unlock(&servers_lock);
}

static int hex_digit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

/* A query or form component with "+" as a blank and %XX decoded; a %00 or
 * a broken escape stays as written. */
char *__vesk_server_url_decode(const char *text) {
    if (!text) text = "";
    size_t n = strlen(text);
    char *out = (char *)vesk_xmalloc(n + 1);
    size_t o = 0;
    for (size_t k = 0; k < n; k++) {
        int hi, lo;
        if (text[k] == '+') {
            out[o++] = ' ';
        } else if (text[k] == '%' && k + 2 < n && (hi = hex_digit(text[k + 1])) >= 0 &&
                   (lo = hex_digit(text[k + 2])) >= 0 && (hi | lo) != 0) {
            out[o++] = (char)(hi << 4 | lo);
            k += 2;
        } else {
            out[o++] = text[k];
        }
    }
    out[o] = '\0';
    return vesk_held(&held_text, out);
}
