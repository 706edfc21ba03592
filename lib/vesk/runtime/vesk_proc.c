/* Child processes: run (a command line through /bin/sh) and exec (an
 * argument vector, no shell). Both wait for the child and capture its
 * standard output and standard error. */
#define _POSIX_C_SOURCE 200809L
#include "vesk_rt.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

typedef struct VeskProc {
    int64_t code; /* exit status, 128 + signal number, or 127 when it could not start */
    char *out;
    char *err;
    /* Holders beyond the first (arrays and structs that copied the handle). */
    int64_t extra_refs;
} VeskProc;

typedef struct Capture {
    char *buf;
    size_t len;
    size_t cap;
} Capture;

static void capture_append(Capture *c, const char *data, size_t n) {
    if (c->len + n + 1 > c->cap) {
        size_t cap = c->cap ? c->cap : 256;
        while (cap < c->len + n + 1) cap = vesk_size_mul_add(cap, 2, 0);
        c->buf = (char *)vesk_xrealloc(c->buf, cap);
        c->cap = cap;
    }
    memcpy(c->buf + c->len, data, n);
    c->len += n;
    c->buf[c->len] = '\0';
}

static char *capture_take(Capture *c) {
    if (!c->buf) return vesk_xstrdup("");
    return c->buf;
}

static VeskProc *failed_start(const char *what, int error) {
    VeskProc *p = (VeskProc *)vesk_xcalloc(1, sizeof *p);
    p->code = 127;
    p->out = vesk_xstrdup("");
    size_t n = strlen(what) + strlen(strerror(error)) + 32;
    p->err = (char *)vesk_xmalloc(n);
    snprintf(p->err, n, "cannot run %s: %s\n", what, strerror(error));
    return p;
}

/* Drains both pipes until the child closes them, then reaps it. */
static VeskProc *collect(pid_t pid, int out_fd, int err_fd) {
    Capture out = {0}, err = {0};
    struct pollfd fds[2] = {{.fd = out_fd, .events = POLLIN}, {.fd = err_fd, .events = POLLIN}};
    Capture *targets[2] = {&out, &err};
    int open_count = 2;
    char chunk[4096];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                capture_append(targets[i], chunk, (size_t)got);
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                open_count--;
            }
        }
    }
    for (int i = 0; i < 2; i++)
        if (fds[i].fd >= 0) close(fds[i].fd);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    VeskProc *p = (VeskProc *)vesk_xcalloc(1, sizeof *p);
    if (WIFEXITED(status))
        p->code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        p->code = 128 + WTERMSIG(status);
    else
        p->code = 1;
    p->out = capture_take(&out);
    p->err = capture_take(&err);
    return p;
}

static VeskProc *spawn_captured(const char *file, char *const argv[]) {
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0) return failed_start(file, errno);
    if (pipe(err_pipe) != 0) {
        int e = errno;
        close(out_pipe[0]);
        close(out_pipe[1]);
        return failed_start(file, e);
    }
    /* The parent's ends must not leak into other children. */
    fcntl(out_pipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(err_pipe[0], F_SETFD, FD_CLOEXEC);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out_pipe[1]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[1]);

    fflush(NULL); /* buffered output of ours comes before the child's */
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, file, &actions, NULL, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return failed_start(file, rc);
    }
    return collect(pid, out_pipe[0], err_pipe[0]);
}

/* The command line is the program's own text, run by the shell as written. */
void *__vesk_proc_run(const char *command) {
    char *argv[] = {"sh", "-c", (char *)(command ? command : ""), NULL};
    return spawn_captured("/bin/sh", argv);
}

/* argv is an array of strings: the program (looked up in PATH) and its
 * arguments, passed without a shell. */
void *__vesk_proc_exec(char **args) {
    int64_t n = vesk_array_count(args);
    if (n <= 0 || !args[0]) return failed_start("an empty argument list", EINVAL);
    char **argv = (char **)vesk_xmalloc(vesk_size_mul_add((size_t)n + 1, sizeof(char *), 0));
    for (int64_t i = 0; i < n; i++) argv[i] = args[i] ? args[i] : "";
    argv[n] = NULL;
    VeskProc *p = spawn_captured(argv[0], argv);
    free(argv);
    return p;
}

static VeskProc *proc(void *handle) {
    if (!handle) vesk_fatal("use of a missing process value");
    return (VeskProc *)handle;
}

char *__vesk_proc_out(void *handle) {
    return vesk_xstrdup(proc(handle)->out);
}

char *__vesk_proc_err(void *handle) {
    return vesk_xstrdup(proc(handle)->err);
}

int64_t __vesk_proc_code(void *handle) {
    return proc(handle)->code;
}

int64_t __vesk_proc_ok(void *handle) {
    return proc(handle)->code == 0;
}

/* One more holder of the process result: the last release frees it. */
void *__vesk_proc_retain(void *handle) {
    if (handle) ((VeskProc *)handle)->extra_refs++;
    return handle;
}

void __vesk_proc_free(void *handle) {
    VeskProc *p = (VeskProc *)handle;
    if (!p) return;
    if (p->extra_refs > 0) {
        p->extra_refs--;
        return;
    }
    free(p->out);
    free(p->err);
    free(p);
}
