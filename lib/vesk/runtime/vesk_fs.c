/* Directories for std:path and std:io: creating a path with its parents,
 * telling a directory, and the user's home and base directories. */
#define _POSIX_C_SOURCE 200809L
#include "vesk_rt.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

static _Thread_local char *held_text;
static _Thread_local int last_errno;

/* Creates `path` and each missing parent with `mode` (before the umask);
 * 1 when the path is a directory afterwards, 0 otherwise (__vesk_fs_error
 * says why). */
int32_t __vesk_mkdir_p(const char *path, int32_t mode) {
    last_errno = 0;
    if (!path || !*path) {
        last_errno = ENOENT;
        return 0;
    }
    char *p = vesk_xstrdup(path);
    size_t n = strlen(p);
    while (n > 1 && p[n - 1] == '/') p[--n] = '\0';
    for (char *at = p + 1;; at++) {
        int last = *at == '\0';
        if (*at != '/' && !last) continue;
        char saved = *at;
        *at = '\0';
        if (mkdir(p, (mode_t)mode) != 0 && errno != EEXIST) {
            last_errno = errno;
            free(p);
            return 0;
        }
        *at = saved;
        if (last) break;
    }
    struct stat st;
    int ok = stat(p, &st) == 0;
    if (!ok) last_errno = errno;
    if (ok && !S_ISDIR(st.st_mode)) {
        ok = 0;
        last_errno = ENOTDIR;
    }
    free(p);
    return ok;
}

/* The system's words for why the thread's last __vesk_mkdir_p failed; the
 * empty text after one that succeeded. */
char *__vesk_fs_error(void) { return vesk_held(&held_text, vesk_xstrdup(last_errno ? strerror(last_errno) : "")); }

int32_t __vesk_is_dir(const char *path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

/* $HOME, else the password database's entry; the empty text when neither
 * names a directory. */
static const char *home(void) {
    const char *h = getenv("HOME");
    if (h && *h) return h;
    struct passwd *pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

char *__vesk_home_dir(void) { return vesk_held(&held_text, vesk_xstrdup(home())); }

/* A base directory of the user's: "config", "cache", "data" or "state", from
 * its XDG variable when that holds an absolute path, else under the home.
 * The empty text for another kind or without a home. */
char *__vesk_user_dir(const char *kind) {
    static const struct {
        const char *kind, *variable, *under_home;
    } bases[] = {
        {"config", "XDG_CONFIG_HOME", "/.config"},
        {"cache", "XDG_CACHE_HOME", "/.cache"},
        {"data", "XDG_DATA_HOME", "/.local/share"},
        {"state", "XDG_STATE_HOME", "/.local/state"},
    };
    for (size_t k = 0; kind && k < sizeof bases / sizeof bases[0]; k++) {
        if (strcmp(kind, bases[k].kind) != 0) continue;
        const char *v = getenv(bases[k].variable);
        if (v && v[0] == '/') return vesk_held(&held_text, vesk_xstrdup(v));
        const char *h = home();
        if (!*h) break;
        vesk_text t = {NULL, 0, 0};
        vesk_text_str(&t, h);
        vesk_text_str(&t, bases[k].under_home);
        return vesk_held(&held_text, t.text);
    }
    return vesk_held(&held_text, vesk_xstrdup(""));
}

/* Ends the program with `what` and, when `with_reason` is set, why the
 * thread's last __vesk_mkdir_p failed: for callers that cannot go on
 * without the directory. */
void __vesk_fs_fail(const char *what, int32_t with_reason) {
    if (!with_reason) vesk_fatal("%s", what ? what : "");
    vesk_fatal("%s: %s", what ? what : "", last_errno ? strerror(last_errno) : "failed");
}
