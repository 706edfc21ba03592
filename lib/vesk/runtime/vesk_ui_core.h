/* The part of the UI runtime that makes no toolkit call: ids and items, the
 * event queue, the container stack, the main loop's wait, timers, watched
 * descriptors, the dev-mode signals, names, the window-size file and the test
 * hook's script. vesk_ui.c (GTK 3) and vesk_ui4.c (GTK 4) include it once and
 * define the hooks declared below; everything here runs on the UI thread. */
#ifndef VESK_UI_CORE_H
#define VESK_UI_CORE_H

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <glib-object.h>
#include <glib-unix.h>

#include "vesk_kept.h"
#include "vesk_rt.h"

typedef struct _GtkWidget GtkWidget;

enum {
    EV_CLICK = 0,
    EV_CLOSE = 1,
    EV_CHANGE = 2,
    EV_ACTIVATE = 3,
    EV_KEY = 4,
    EV_DROP = 5,
    EV_MENU = 6,
    EV_SCROLL = 7,
    EV_TIMER = 8,
};

enum { THEME_SYSTEM = 0, THEME_DARK = 1, THEME_LIGHT = 2 };

/* One id the runtime handed out. */
typedef struct {
    const char *kind; /* "button", "label", "timer" ... (static text) */
    GtkWidget *widget;
    char *name;
    GObject *store;      /* the rows of a list */
    guint source;        /* a timer's main-loop source */
    int repeat;
    int alive;
} UiItem;

typedef struct {
    int id, detail;
} UiEvent;

typedef struct {
    char **lines;
    size_t count, next;
    gint64 wait_until; /* monotonic microseconds; 0 when not waiting */
    int quit;
} UiScript;

typedef struct {
    GtkWidget *window;
    GtkWidget *outer;   /* the window's box: menu bar, banner, status, content */
    GtkWidget *menubar; /* made by the first menu_new */
    GtkWidget *banner;  /* the dev-error text */
    GtkWidget *status;  /* set_label's line */
    GtkWidget *content;
    GtkWidget *header; /* use_headerbar */
    UiItem *items;
    int n_items, cap_items;
    int *stack;
    int n_stack, cap_stack;
    UiEvent *queue;
    int q_head, q_len, q_cap;
    int detail;      /* of the event poll answered last */
    int menu_choice; /* the index of the context-menu item chosen last */
    char key[64];    /* the key name of the last key event */
    char edge[8];    /* the edge of the last scroll event */
    char *link;      /* the address of the link clicked last */
    gchar **drop_files;
    char *drop_text; /* of the last drop */
    int closed, reload, presented;
    int signal_pipe[2];
    guint signal_watch;
    gpointer theme_css;
    int theme, font_size;
    char *window_key;
    int script_on;
    UiScript script;
    gpointer accels;
    int radio_group; /* id of the first radio of the current group, 0 for none */
} UiApp;

/* ---- what each toolkit's file defines ---- */

/* Shows .vesk/dev-error's text (or a note that it is missing) over the window. */
static void ui_show_banner(UiApp *a, const char *text);
/* Shows the window: once, at the first wait for events, so that everything
 * set up before (a header bar, the remembered size) is there when it maps. */
static void ui_present(UiApp *a);
/* Lets the toolkit lay out and draw what the last change asked for. */
static void ui_settle(void);
/* The script's shot: "<file>" or "<file> <name>". */
static void ui_shot(UiApp *a, const char *arg);
static void ui_script_click(GtkWidget *w);
static void ui_script_key(UiApp *a, GtkWidget *w, const char *key);
/* A button's or menu item's text, for the script's clicks by text; NULL for
 * other kinds. */
static const char *ui_shown_text(GtkWidget *w);
static const char *ui_window_title(GtkWidget *w);
/* A script click on a named item that has no widget (a menu item of a
 * toolkit whose menus are models); 1 when done. */
static int ui_script_click_item(UiApp *a, const char *name);
void __vesk_ui_set_widget_text(int64_t handle, int32_t id, const char *text);
void __vesk_ui_set_value(int64_t handle, int32_t id, int32_t value);
/* One line per visible widget (depth, kind, name or "-", text; tabs between),
 * as a new text. */
static char *ui_tree(UiApp *a);

static void ui_script_step(UiApp *a);
/* Applies a widget's class list (kept in its "vesk-classes" data). */
static void ui_restyle(GtkWidget *w);
/* Applies the app's theme and font size. */
static void ui_apply_theme(UiApp *a);
/* Whether a check, toggle, switch or expander is on; switches it. */
static int ui_is_on(GtkWidget *w);
static void ui_set_on(GtkWidget *w, int on);


static UiApp *ui_app(int64_t handle) { return handle ? (UiApp *)(intptr_t)handle : NULL; }

static UiItem *ui_item(UiApp *a, int32_t id) {
    if (!a || id <= 0 || id > a->n_items) return NULL;
    UiItem *it = &a->items[id - 1];
    return it->alive ? it : NULL;
}

static GtkWidget *ui_widget(UiApp *a, int32_t id) {
    UiItem *it = ui_item(a, id);
    return it ? it->widget : NULL;
}

static void ui_widget_gone(GtkWidget *w, gpointer data) {
    (void)data;
    UiApp *a = g_object_get_data(G_OBJECT(w), "vesk-app");
    int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "vesk-id"));
    if (!a || id <= 0 || id > a->n_items) return;
    UiItem *it = &a->items[id - 1];
    it->alive = 0;
    it->widget = NULL;
    if (it->store) g_object_unref(it->store);
    it->store = NULL;
}

static int ui_new_id(UiApp *a, const char *kind, GtkWidget *w) {
    if (a->n_items == a->cap_items) {
        int cap = a->cap_items ? a->cap_items * 2 : 64;
        a->items = vesk_xrealloc(a->items, (size_t)cap * sizeof *a->items);
        a->cap_items = cap;
    }
    int id = ++a->n_items;
    UiItem *it = &a->items[id - 1];
    memset(it, 0, sizeof *it);
    it->kind = kind;
    it->widget = w;
    it->alive = 1;
    if (w) {
        g_object_set_data(G_OBJECT(w), "vesk-app", a);
        g_object_set_data(G_OBJECT(w), "vesk-id", GINT_TO_POINTER(id));
        g_signal_connect(w, "destroy", G_CALLBACK(ui_widget_gone), NULL);
    }
    return id;
}

static int ui_widget_id(GtkWidget *w) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "vesk-id")); }

static void ui_push_event(UiApp *a, int id, int detail) {
    if (a->q_len == a->q_cap) {
        int cap = a->q_cap ? a->q_cap * 2 : 32;
        UiEvent *q = vesk_xmalloc((size_t)cap * sizeof *q);
        for (int i = 0; i < a->q_len; ++i) q[i] = a->queue[(a->q_head + i) % a->q_cap];
        free(a->queue);
        a->queue = q;
        a->q_head = 0;
        a->q_cap = cap;
    }
    a->queue[(a->q_head + a->q_len) % a->q_cap] = (UiEvent){id, detail};
    ++a->q_len;
}

static void ui_emit(GtkWidget *w, int detail) {
    UiApp *a = g_object_get_data(G_OBJECT(w), "vesk-app");
    int id = ui_widget_id(w);
    if (a && id > 0) ui_push_event(a, id, detail);
}

/* The container new widgets go into: the top of the stack, or the inner box
 * of a scroll, frame, expander or window. */
static GtkWidget *ui_current(UiApp *a) {
    while (a->n_stack > 0) {
        GtkWidget *w = ui_widget(a, a->stack[a->n_stack - 1]);
        GtkWidget *inner = w ? g_object_get_data(G_OBJECT(w), "vesk-inner") : NULL;
        if (inner) return inner;
        if (w) return w;
        --a->n_stack; /* a container destroyed under the program's feet */
    }
    return a->content;
}

static void ui_push(UiApp *a, int id) {
    if (a->n_stack == a->cap_stack) {
        int cap = a->cap_stack ? a->cap_stack * 2 : 16;
        a->stack = vesk_xrealloc(a->stack, (size_t)cap * sizeof *a->stack);
        a->cap_stack = cap;
    }
    a->stack[a->n_stack++] = id;
}

static void ui_pop(UiApp *a) {
    if (a->n_stack > 0) --a->n_stack;
}

/* Signal handlers of the toolkits' widgets: the widget's id with the kind. */
VESK_UNUSED static void on_clicked(GtkWidget *w, gpointer data) {
    (void)data;
    ui_emit(w, EV_CLICK);
}
VESK_UNUSED static void on_changed(GtkWidget *w, gpointer data) {
    (void)data;
    ui_emit(w, EV_CHANGE);
}
VESK_UNUSED static void on_activate(GtkWidget *w, gpointer data) {
    (void)data;
    ui_emit(w, EV_ACTIVATE);
}

/* ---- signals from outside: the self-pipe ---- */

static volatile sig_atomic_t ui_signal_fd = -1;

static void ui_on_signal(int sig) {
    int saved = errno;
    char c = sig == SIGUSR1 ? '1' : '2';
    if (ui_signal_fd >= 0) {
        ssize_t n = write(ui_signal_fd, &c, 1);
        (void)n;
    }
    errno = saved;
}

static char *ui_read_text(const char *path, size_t limit) {
    FILE *f = fopen(path, "rb");
    if (!f) return NULL;
    char *buf = vesk_xmalloc(limit + 1);
    size_t n = fread(buf, 1, limit, f);
    fclose(f);
    buf[n] = '\0';
    return buf;
}

/* Compiler output: the toolkit shows it as plain text, never as markup. */
static void ui_dev_error(UiApp *a) {
    char *text = ui_read_text(".vesk/dev-error", 64 * 1024);
    ui_show_banner(a, text ? text : "(no .vesk/dev-error)");
    free(text);
}

static gboolean ui_on_pipe(gint fd, GIOCondition cond, gpointer data) {
    (void)cond;
    UiApp *a = data;
    char buf[32];
    ssize_t n = read(fd, buf, sizeof buf);
    for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] == '1') a->reload = 1;
        if (buf[i] == '2') ui_dev_error(a);
    }
    return G_SOURCE_CONTINUE;
}

static void ui_watch_signals(UiApp *a) {
    const char *dev = getenv("VESK_DEV");
    if (!dev) return;
    if (pipe(a->signal_pipe) != 0) return;
    for (int i = 0; i < 2; ++i) {
        fcntl(a->signal_pipe[i], F_SETFL, O_NONBLOCK);
        fcntl(a->signal_pipe[i], F_SETFD, FD_CLOEXEC);
    }
    ui_signal_fd = a->signal_pipe[1];
    a->signal_watch = g_unix_fd_add(a->signal_pipe[0], G_IO_IN, ui_on_pipe, a);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = ui_on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &sa, NULL);
    sigaction(SIGUSR2, &sa, NULL);
}

static gboolean ui_wake(gpointer data) {
    *(int *)data = 1;
    return G_SOURCE_REMOVE;
}

/* The next event, or 0 when none is queued. */
static int ui_take_event(UiApp *a) {
    while (a->q_len > 0) {
        UiEvent ev = a->queue[a->q_head];
        a->q_head = (a->q_head + 1) % a->q_cap;
        --a->q_len;
        UiItem *it = ui_item(a, ev.id);
        if (!it) continue; /* its widget went away before the program asked */
        a->detail = ev.detail;
        if ((ev.detail == EV_TIMER || strcmp(it->kind, "socket") == 0) && !it->repeat && !it->source) {
            it->alive = 0; /* a one-shot timer ends once it is handed out */
            it->source = 0;
        }
        return ev.id;
    }
    return 0;
}

/* Blocks until an event (its id), the window's close (-1), a reload asked by
 * SIGUSR1 (-2), or, with a timeout in ms of 0 or more, the timeout (0). */
static int32_t ui_wait(UiApp *a, int32_t timeout_ms) {
    if (!a->presented) {
        a->presented = 1;
        ui_present(a);
    }
    gint64 deadline = timeout_ms >= 0 ? g_get_monotonic_time() + (gint64)timeout_ms * 1000 : 0;
    for (;;) {
        int id = ui_take_event(a);
        if (id) return id;
        if (a->reload) return -2;
        if (a->closed || a->script.quit) return -1;
        if (a->script_on) {
            ui_script_step(a);
            if (a->q_len > 0 || a->script.quit) continue;
        }
        gint64 now = g_get_monotonic_time();
        if (timeout_ms >= 0 && now >= deadline) return 0;
        guint wake = 0;
        int woke = 0;
        gint64 until = timeout_ms >= 0 ? deadline : 0;
        if (a->script_on && a->script.wait_until && (!until || a->script.wait_until < until)) until = a->script.wait_until;
        if (until) {
            gint64 ms = (until - now + 999) / 1000;
            wake = g_timeout_add((guint)(ms > 0 ? ms : 0), ui_wake, &woke);
        }
        g_main_context_iteration(NULL, TRUE);
        if (wake && !woke) g_source_remove(wake);
    }
}

int32_t __vesk_ui_poll(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (!a) return -1;
    return ui_wait(a, -1);
}

int32_t __vesk_ui_poll_ms(int64_t handle, int32_t ms) {
    UiApp *a = ui_app(handle);
    if (!a) return -1;
    return ui_wait(a, ms < 0 ? 0 : ms);
}

int32_t __vesk_ui_poll_detail(int64_t handle) {
    UiApp *a = ui_app(handle);
    return a ? a->detail : 0;
}

int32_t __vesk_ui_widget_exists(int64_t handle, int32_t id) {
    UiApp *a = ui_app(handle);
    return ui_item(a, id) ? 1 : 0;
}

/* ---- timers ---- */

typedef struct {
    UiApp *app;
    int id;
} UiTimer;

static gboolean ui_on_timer(gpointer data) {
    UiTimer *t = data;
    UiItem *it = ui_item(t->app, t->id);
    if (!it) return G_SOURCE_REMOVE;
    ui_push_event(t->app, t->id, EV_TIMER);
    if (it->repeat) return G_SOURCE_CONTINUE;
    it->source = 0; /* the item stays alive until poll hands the event out */
    return G_SOURCE_REMOVE;
}

int32_t __vesk_ui_timer(int64_t handle, int32_t ms, int32_t repeat) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    int id = ui_new_id(a, "timer", NULL);
    UiTimer *t = vesk_xmalloc(sizeof *t);
    t->app = a;
    t->id = id;
    a->items[id - 1].repeat = repeat != 0;
    a->items[id - 1].source = g_timeout_add_full(G_PRIORITY_DEFAULT, (guint)(ms > 0 ? ms : 0), ui_on_timer, t, g_free);
    return id;
}

void __vesk_ui_timer_cancel(int64_t handle, int32_t id) {
    UiApp *a = ui_app(handle);
    UiItem *it = ui_item(a, id);
    if (!it || strcmp(it->kind, "timer") != 0) return;
    if (it->source) g_source_remove(it->source);
    it->source = 0;
    it->alive = 0;
}

/* ---- ids of other runtimes' sources (the tray's) ---- */

/* A live id of the app's counter for an event source that another runtime
 * file runs; kind is a text that lives as long as the program. */
int32_t __vesk_ui_new_source(int64_t handle, const char *kind) {
    UiApp *a = ui_app(handle);
    return a ? ui_new_id(a, kind ? kind : "source", NULL) : 0;
}

void __vesk_ui_post(int64_t handle, int32_t id, int32_t detail) {
    UiApp *a = ui_app(handle);
    if (ui_item(a, id)) ui_push_event(a, id, detail);
}

void __vesk_ui_end_source(int64_t handle, int32_t id) {
    UiItem *it = ui_item(ui_app(handle), id);
    if (it && !it->widget) it->alive = 0;
}

/* ---- watched descriptors (a socket's news) ---- */

typedef struct {
    UiApp *app;
    int id;
} UiWatch;

static gboolean ui_on_fd(gint fd, GIOCondition cond, gpointer data) {
    UiWatch *watch = data;
    UiItem *it = ui_item(watch->app, watch->id);
    if (!it) return G_SOURCE_REMOVE;
    char buf[256];
    ssize_t n;
    int news = 0;
    while ((n = read(fd, buf, sizeof buf)) > 0) news = 1;
    int ended = n == 0 || (cond & (G_IO_HUP | G_IO_ERR | G_IO_NVAL));
    if (news || ended) ui_push_event(watch->app, watch->id, EV_CHANGE);
    if (!ended) return G_SOURCE_CONTINUE;
    it->source = 0; /* lives on until the program hears the end */
    it->repeat = 0;
    return G_SOURCE_REMOVE;
}

/* An id poll returns whenever the descriptor (a pipe of news whose bytes
 * carry no meaning) becomes readable; it stays live while the descriptor
 * is open. */
int32_t __vesk_ui_watch_fd(int64_t handle, int32_t fd) {
    UiApp *a = ui_app(handle);
    if (!a || fd < 0) return 0;
    int id = ui_new_id(a, "socket", NULL);
    UiWatch *watch = vesk_xmalloc(sizeof *watch);
    watch->app = a;
    watch->id = id;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    a->items[id - 1].repeat = 1;
    a->items[id - 1].source =
        g_unix_fd_add_full(G_PRIORITY_DEFAULT, fd, G_IO_IN | G_IO_HUP | G_IO_ERR, ui_on_fd, watch, g_free);
    return id;
}

char *__vesk_ui_markup_escape(const char *text) {
    if (!text) return vesk_kept_text(vesk_xstrdup(""));
    size_t n = 0;
    for (const char *p = text; *p; ++p) {
        switch (*p) {
            case '&': n += 5; break;
            case '<':
            case '>': n += 4; break;
            case '"':
            case '\'': n += 6; break;
            default: n += 1;
        }
    }
    char *out = vesk_xmalloc(n + 1);
    char *o = out;
    for (const char *p = text; *p; ++p) {
        const char *rep = NULL;
        switch (*p) {
            case '&': rep = "&amp;"; break;
            case '<': rep = "&lt;"; break;
            case '>': rep = "&gt;"; break;
            case '"': rep = "&quot;"; break;
            case '\'': rep = "&#39;"; break;
            default: *o++ = *p; continue;
        }
        size_t k = strlen(rep);
        memcpy(o, rep, k);
        o += k;
    }
    *o = '\0';
    return vesk_kept_text(out);
}

static int ui_uri_launchable(const char *uri) {
    return uri && (g_str_has_prefix(uri, "http://") || g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "mailto:"));
}

char *__vesk_ui_link_uri(int64_t handle) {
    UiApp *a = ui_app(handle);
    return vesk_kept_text(vesk_xstrdup(a && a->link ? a->link : ""));
}

char *__vesk_ui_key_name(int64_t handle) {
    UiApp *a = ui_app(handle);
    return vesk_kept_text(vesk_xstrdup(a ? a->key : ""));
}

/* "top" or "bottom": the edge the last EV_SCROLL reached. */
char *__vesk_ui_scroll_edge(int64_t handle) {
    UiApp *a = ui_app(handle);
    return vesk_kept_text(vesk_xstrdup(a ? a->edge : ""));
}

int32_t __vesk_ui_menu_choice(int64_t handle) {
    UiApp *a = ui_app(handle);
    return a ? a->menu_choice : -1;
}

int32_t __vesk_ui_drop_is_files(int64_t handle) {
    UiApp *a = ui_app(handle);
    return a && a->drop_files ? 1 : 0;
}

/* The dropped files as a string array of the program. */
void *__vesk_ui_drop_files(int64_t handle) {
    UiApp *a = ui_app(handle);
    int64_t n = a && a->drop_files ? (int64_t)g_strv_length(a->drop_files) : 0;
    char **out = vesk_array_alloc(n, sizeof(char *));
    for (int64_t i = 0; i < n; ++i) out[i] = vesk_xstrdup(a->drop_files[i]);
    return vesk_kept_texts(out);
}

char *__vesk_ui_drop_text(int64_t handle) {
    UiApp *a = ui_app(handle);
    return vesk_kept_text(vesk_xstrdup(a && a->drop_text ? a->drop_text : ""));
}

/* A key names a folder under the configuration directory: plain names only,
 * so a key can never point the file elsewhere. */
static int ui_key_ok(const char *key) {
    if (!key || !*key || strcmp(key, ".") == 0 || strcmp(key, "..") == 0) return 0;
    for (const char *p = key; *p; ++p) {
        if (*p == '/' || *p == '\\' || (unsigned char)*p < 0x20) return 0;
    }
    return 1;
}

static char *ui_window_file(const char *key) {
    const char *base = g_get_user_config_dir();
    return g_build_filename(base, key, "window", NULL);
}

void __vesk_ui_set_name(int64_t handle, int32_t id, const char *name) {
    UiItem *it = ui_item(ui_app(handle), id);
    if (!it) return;
    free(it->name);
    it->name = vesk_xstrdup(name ? name : "");
}

char *__vesk_ui_get_name(int64_t handle, int32_t id) {
    UiItem *it = ui_item(ui_app(handle), id);
    return vesk_kept_text(vesk_xstrdup(it && it->name ? it->name : ""));
}

/* The first live id of that name, 0 when none. */
int32_t __vesk_ui_find_name(int64_t handle, const char *name) {
    UiApp *a = ui_app(handle);
    if (!a || !name || !*name) return 0;
    for (int i = 0; i < a->n_items; ++i) {
        if (a->items[i].alive && a->items[i].name && strcmp(a->items[i].name, name) == 0) return i + 1;
    }
    return 0;
}

char *__vesk_ui_widget_kind(int64_t handle, int32_t id) {
    UiItem *it = ui_item(ui_app(handle), id);
    return vesk_kept_text(vesk_xstrdup(it ? it->kind : ""));
}

/* Text on one line: line breaks and tabs written as \n and \t. */
static void ui_tree_text(GString *out, const char *text) {
    for (const char *p = text; *p; ++p) {
        if (*p == '\n') {
            g_string_append(out, "\\n");
        } else if (*p == '\t') {
            g_string_append(out, "\\t");
        } else if (*p != '\r') {
            g_string_append_c(out, *p);
        }
    }
}

static void ui_tree_line(GString *out, int depth, const char *kind, const char *name, const char *text) {
    g_string_append_printf(out, "%d\t%s\t%s\t", depth, kind, name && *name ? name : "-");
    ui_tree_text(out, text ? text : "");
    g_string_append_c(out, '\n');
}

static void ui_load_script(UiApp *a) {
    const char *path = getenv("VESK_UI_SCRIPT");
    if (!path || !*path) return;
    char *text = ui_read_text(path, 1024 * 1024);
    if (!text) {
        fprintf(stderr, "vesk-ui: cannot read VESK_UI_SCRIPT %s: %s\n", path, strerror(errno));
        a->script.quit = 1; /* a test that cannot run must not hang */
        a->script_on = 1;
        return;
    }
    gchar **lines = g_strsplit(text, "\n", -1);
    free(text);
    size_t n = g_strv_length(lines);
    a->script.lines = vesk_xcalloc(n ? n : 1, sizeof(char *));
    for (size_t i = 0; i < n; ++i) {
        char *line = g_strstrip(lines[i]);
        if (!*line || line[0] == '#') continue;
        a->script.lines[a->script.count++] = vesk_xstrdup(line);
    }
    g_strfreev(lines);
    a->script_on = 1;
}

/* A widget by its name, else the first live button or menu item showing
 * exactly that text (a page's buttons often have no name). */
static GtkWidget *ui_script_target(UiApp *a, const char *name, const char *line) {
    int id = __vesk_ui_find_name((int64_t)(intptr_t)a, name);
    GtkWidget *w = ui_widget(a, id);
    for (int i = 0; !w && i < a->n_items; ++i) {
        GtkWidget *c = a->items[i].alive ? a->items[i].widget : NULL;
        const char *text = c ? ui_shown_text(c) : NULL;
        if (text && strcmp(text, name) == 0) w = c;
    }
    if (!w) fprintf(stderr, "vesk-ui: script: no widget named %s (%s)\n", name, line);
    return w;
}

static int ui_write_file(const char *path, const char *text) {
    GError *err = NULL;
    if (g_file_set_contents(path, text, -1, &err)) return 1;
    fprintf(stderr, "vesk-ui: script: %s\n", err->message);
    g_error_free(err);
    return 0;
}

/* Plays script lines until one makes an event, a wait begins, or the end. */
static void ui_script_step(UiApp *a) {
    UiScript *s = &a->script;
    if (s->wait_until) {
        if (g_get_monotonic_time() < s->wait_until) return;
        s->wait_until = 0;
    }
    while (s->next < s->count && a->q_len == 0 && !s->wait_until && !s->quit) {
        ui_settle();
        char *line = s->lines[s->next++];
        char *sp = strchr(line, ' ');
        size_t verb_len = sp ? (size_t)(sp - line) : strlen(line);
        const char *arg = sp ? sp + 1 : "";
        if (verb_len == 4 && strncmp(line, "quit", 4) == 0) {
            s->quit = 1;
        } else if (verb_len == 4 && strncmp(line, "wait", 4) == 0) {
            long ms = strtol(arg, NULL, 10);
            s->wait_until = g_get_monotonic_time() + (ms > 0 ? ms : 0) * 1000;
        } else if (verb_len == 4 && strncmp(line, "dump", 4) == 0) {
            ui_settle();
            char *tree = ui_tree(a);
            ui_write_file(arg, tree);
            free(tree);
        } else if (verb_len == 4 && strncmp(line, "shot", 4) == 0) {
            ui_shot(a, arg);
        } else if (verb_len == 5 && strncmp(line, "click", 5) == 0) {
            if (ui_script_click_item(a, arg)) continue;
            GtkWidget *w = ui_script_target(a, arg, line);
            if (w) ui_script_click(w);
        } else if (verb_len == 5 && strncmp(line, "close", 5) == 0) {
            /* As the window manager's close button: the program decides. */
            GtkWidget *w = NULL;
            for (int i = 0; !w && i < a->n_items; ++i) {
                UiItem *it = &a->items[i];
                const char *title =
                    it->alive && it->widget && strcmp(it->kind, "window") == 0 ? ui_window_title(it->widget) : NULL;
                if (title && strcmp(title, arg) == 0) w = it->widget;
            }
            if (w) {
                ui_emit(w, EV_CLOSE);
            } else {
                fprintf(stderr, "vesk-ui: script: no window titled %s (%s)\n", arg, line);
            }
        } else if ((verb_len == 4 && strncmp(line, "type", 4) == 0) || (verb_len == 3 && strncmp(line, "key", 3) == 0) ||
                   (verb_len == 5 && strncmp(line, "value", 5) == 0)) {
            char name[128];
            const char *rest = strchr(arg, ' ');
            size_t n = rest ? (size_t)(rest - arg) : strlen(arg);
            if (n >= sizeof name) n = sizeof name - 1;
            memcpy(name, arg, n);
            name[n] = '\0';
            GtkWidget *w = ui_script_target(a, name, line);
            const char *value = rest ? rest + 1 : "";
            if (w && line[0] == 'k') {
                ui_script_key(a, w, value);
            } else if (w && line[0] == 'v') {
                __vesk_ui_set_value((int64_t)(intptr_t)a, ui_widget_id(w), (int32_t)strtol(value, NULL, 10));
            } else if (w) {
                __vesk_ui_set_widget_text((int64_t)(intptr_t)a, ui_widget_id(w), value);
            }
        } else {
            fprintf(stderr, "vesk-ui: script: unknown line: %s\n", line);
        }
    }
}

/* The text of a 32-bit integer (a UI program's labels use it). */
char *__vesk_i32_to_str(int32_t v) {
    char buf[16];
    snprintf(buf, sizeof buf, "%d", v);
    return vesk_kept_text(vesk_xstrdup(buf));
}

int32_t __vesk_ui_api_version(void) { return 1; }

/* A container whose children go into an inner box; the box shares the
 * container's id, so box_clear and box_enter reach it too. */
static void ui_share_id(UiApp *a, int id, GtkWidget *outer, GtkWidget *inner) {
    g_object_set_data(G_OBJECT(inner), "vesk-app", a);
    g_object_set_data(G_OBJECT(inner), "vesk-id", GINT_TO_POINTER(id));
    g_object_set_data(G_OBJECT(outer), "vesk-inner", inner);
}

/* ---- ending ---- */

/* Stops the dev-mode signals, the timers and the watches before the window
 * goes. */
static void ui_stop_sources(UiApp *a) {
    if (a->signal_watch) g_source_remove(a->signal_watch);
    a->signal_watch = 0;
    if (a->signal_pipe[0] >= 0) {
        signal(SIGUSR1, SIG_DFL);
        signal(SIGUSR2, SIG_DFL);
        ui_signal_fd = -1;
        close(a->signal_pipe[0]);
        close(a->signal_pipe[1]);
        a->signal_pipe[0] = a->signal_pipe[1] = -1;
    }
    for (int i = 0; i < a->n_items; ++i) {
        UiItem *it = &a->items[i];
        if (it->source) g_source_remove(it->source);
        it->source = 0;
    }
}

/* Frees what is left once the toolkit destroyed the window. */
static void ui_free_app(UiApp *a) {
    for (int i = 0; i < a->n_items; ++i) {
        free(a->items[i].name);
        if (a->items[i].store) g_object_unref(a->items[i].store);
    }
    if (a->theme_css) g_object_unref(a->theme_css);
    for (size_t i = 0; i < a->script.count; ++i) free(a->script.lines[i]);
    free(a->script.lines);
    free(a->items);
    free(a->stack);
    free(a->queue);
    free(a->link);
    g_strfreev(a->drop_files);
    free(a->drop_text);
    free(a->window_key);
    free(a);
}

/* ---- a widget's class list ---- */

static void ui_join_classes(GtkWidget *w, const char *classes) {
    const char *old = g_object_get_data(G_OBJECT(w), "vesk-classes");
    char *joined = g_strjoin(" ", old ? old : "", classes, NULL);
    g_object_set_data_full(G_OBJECT(w), "vesk-classes", joined, g_free);
}

static void ui_drop_classes(GtkWidget *w, const char *classes) {
    const char *old = g_object_get_data(G_OBJECT(w), "vesk-classes");
    if (!old) return;
    gchar **have = g_strsplit_set(old, " \t\n", -1);
    gchar **drop = g_strsplit_set(classes, " \t\n", -1);
    GString *kept = g_string_new("");
    for (gchar **h = have; *h; ++h) {
        if (!**h || g_strv_contains((const gchar *const *)drop, *h)) continue;
        if (kept->len) g_string_append_c(kept, ' ');
        g_string_append(kept, *h);
    }
    g_strfreev(have);
    g_strfreev(drop);
    g_object_set_data_full(G_OBJECT(w), "vesk-classes", g_string_free(kept, FALSE), g_free);
}

/* ---- the remembered window size ---- */

/* Takes the key and reads the size kept under it; 1 with a size worth
 * using. */
static int ui_recall_window_size(UiApp *a, const char *key, int *w, int *h) {
    if (!ui_key_ok(key)) return 0;
    free(a->window_key);
    a->window_key = vesk_xstrdup(key);
    gchar *path = ui_window_file(key);
    char *text = ui_read_text(path, 64);
    g_free(path);
    int ok = text && sscanf(text, "%d %d", w, h) == 2 && *w >= 100 && *h >= 80 && *w <= 16384 && *h <= 16384;
    free(text);
    return ok;
}

/* Written whole (a temporary file renamed), so a crash never leaves half a
 * file. */
static void ui_store_window_size(UiApp *a, int w, int h) {
    if (!a->window_key || w <= 0 || h <= 0) return;
    gchar *path = ui_window_file(a->window_key);
    gchar *dir = g_path_get_dirname(path);
    if (g_mkdir_with_parents(dir, 0700) == 0) {
        char text[64];
        snprintf(text, sizeof text, "%d %d\n", w, h);
        g_file_set_contents(path, text, -1, NULL);
    }
    g_free(dir);
    g_free(path);
}

/* ---- ids of any toolkit ---- */

/* Where a fetched image of that address is kept: a file named by the
 * address's SHA-256 under the user's cache folder (made on demand). */
char *__vesk_ui_image_cache_path(const char *url) {
    gchar *digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, url ? url : "", -1);
    gchar *dir = g_build_filename(g_get_user_cache_dir(), "vesk", "images", NULL);
    g_mkdir_with_parents(dir, 0700);
    gchar *path = g_build_filename(dir, digest, NULL);
    char *out = vesk_xstrdup(path);
    g_free(path);
    g_free(dir);
    g_free(digest);
    return vesk_kept_text(out);
}

int32_t __vesk_ui_widget_count(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    int n = 0;
    for (int i = 0; i < a->n_items; ++i) n += a->items[i].alive && a->items[i].widget ? 1 : 0;
    return n;
}

char *__vesk_ui_agent_tree(int64_t handle) {
    UiApp *a = ui_app(handle);
    return vesk_kept_text(a ? ui_tree(a) : vesk_xstrdup(""));
}

/* ---- calls every toolkit answers alike ---- */

void __vesk_ui_end_box(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (a) ui_pop(a);
}
void __vesk_ui_end_row(int64_t handle) { __vesk_ui_end_box(handle); }
void __vesk_ui_end_scroll(int64_t handle) { __vesk_ui_end_box(handle); }
void __vesk_ui_end_grid(int64_t handle) { __vesk_ui_end_box(handle); }
void __vesk_ui_end_frame(int64_t handle) { __vesk_ui_end_box(handle); }
void __vesk_ui_end_expander(int64_t handle) { __vesk_ui_end_box(handle); }
/* Makes a box the current container again (a region rebuilds into it). */
void __vesk_ui_box_enter(int64_t handle, int32_t box) {
    UiApp *a = ui_app(handle);
    if (a && ui_widget(a, box)) ui_push(a, box);
}
void __vesk_ui_end_tabs(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (!a) return;
    while (a->n_stack > 0) {
        UiItem *top = ui_item(a, a->stack[a->n_stack - 1]);
        ui_pop(a);
        if (!top || strcmp(top->kind, "tabs") == 0) break;
    }
}
void __vesk_ui_radio_reset(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (a) a->radio_group = 0;
}
int32_t __vesk_ui_window_is_open(int64_t handle, int32_t id) {
    UiApp *a = ui_app(handle);
    UiItem *it = ui_item(a, id);
    return it && strcmp(it->kind, "window") == 0 ? 1 : 0;
}
void __vesk_ui_add_class(int64_t handle, int32_t id, const char *classes) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (!w || !classes) return;
    ui_join_classes(w, classes);
    ui_restyle(w);
}
void __vesk_ui_remove_class(int64_t handle, int32_t id, const char *classes) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (!w || !classes) return;
    ui_drop_classes(w, classes);
    ui_restyle(w);
}
void __vesk_ui_set_theme(int64_t handle, int32_t theme) {
    UiApp *a = ui_app(handle);
    if (!a) return;
    a->theme = theme == THEME_DARK || theme == THEME_LIGHT ? theme : THEME_SYSTEM;
    ui_apply_theme(a);
}
void __vesk_ui_set_font_size(int64_t handle, int32_t size) {
    UiApp *a = ui_app(handle);
    if (!a) return;
    a->font_size = size > 0 && size <= 200 ? size : 0;
    ui_apply_theme(a);
}
int32_t __vesk_ui_get_checked(int64_t handle, int32_t id) { return ui_is_on(ui_widget(ui_app(handle), id)); }
void __vesk_ui_set_checked(int64_t handle, int32_t id, int32_t on) { ui_set_on(ui_widget(ui_app(handle), id), on); }
int32_t __vesk_ui_get_active(int64_t handle, int32_t id) { return ui_is_on(ui_widget(ui_app(handle), id)); }
void __vesk_ui_set_active(int64_t handle, int32_t id, int32_t on) { ui_set_on(ui_widget(ui_app(handle), id), on); }

#endif
