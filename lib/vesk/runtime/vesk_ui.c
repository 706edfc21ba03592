/* The desktop UI runtime behind std:ui, on GTK 3.
 *
 * A program opens one window with create(), builds widgets into the current
 * container (a stack of boxes, rows, grids, tabs ...) and then asks poll() for
 * events in a loop. Every id the runtime hands out, whatever its kind (widget,
 * timer, window, menu item), comes from one counter and stays answered by
 * widget_exists() while it lives, so the generated handler table never drops
 * the handler of a live timer or window.
 *
 * poll() blocks in the GTK main loop until an event is queued. In dev mode
 * (VESK_DEV set) SIGUSR1 makes poll() answer -2 (save and end) and SIGUSR2
 * shows .vesk/dev-error over the window as plain text; the handlers only write
 * a byte to a pipe that the main loop watches.
 *
 * VESK_UI_SCRIPT names a file of test commands that poll() plays in order
 * (click, type, key, wait, dump, shot, quit); see the README. */
#define _DEFAULT_SOURCE 1
#include <gtk/gtk.h>

#include "vesk_ui_core.h"

/* Returns a string that the caller owns and releases with free(), as ui_restyle() does after
   loading it into a provider. */
char *__vesk_ui_tw_css(const char *selector, const char *classes);
/* The answer steers a box's direction in ui_restyle(): 0 leaves the orientation as it is, 1 makes
   it vertical, and other values make it horizontal. */
int32_t __vesk_ui_tw_kind(const char *classes);

/* ---- ids and items ---- */

/* ---- the event queue ---- */

static void on_toggled(GtkWidget *w, gpointer data) {
    (void)data;
    /* A radio group toggles twice per choice: only the one switched on counts. */
    if (GTK_IS_RADIO_BUTTON(w) && !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) return;
    ui_emit(w, EV_CHANGE);
}
/* Switches need a handler of their own because notify::active passes a GObject and a GParamSpec,
   not the plain widget and data pair that on_toggled() takes. */
static void on_switch(GObject *w, GParamSpec *spec, gpointer data) {
    (void)spec;
    (void)data;
    ui_emit(GTK_WIDGET(w), EV_CHANGE);
}
/* Shared by sliders, spin buttons and tabs. The switch-page signal of a notebook passes more
   arguments than this handler declares; only the first, the emitting widget, is used, so the same
   function serves all three. */
static void on_value(GtkWidget *w, gpointer data) {
    (void)data;
    ui_emit(w, EV_CHANGE);
}

/* ---- containers ---- */

/* Puts a new widget into the current container and gives it an id. */
static int ui_add(UiApp *a, const char *kind, GtkWidget *w) {
    GtkWidget *parent = ui_current(a);
    /* 0 stands for "no id" here, so a parent without one skips the tabs check and is judged by its
       GTK type alone. */
    int parent_id = GTK_IS_WIDGET(parent) ? ui_widget_id(parent) : 0;
    UiItem *pi = parent_id ? ui_item(a, parent_id) : NULL;
    if (pi && strcmp(pi->kind, "tabs") == 0) {
        /* A tab page without add_tab: give it a plain title. */
        gtk_notebook_append_page(GTK_NOTEBOOK(parent), w, NULL);
    } else if (GTK_IS_GRID(parent)) {
        /* Grid cells are filled row by row from a running count kept on the grid itself. With 3
           columns, the fifth child has count 4 and lands in column 4 % 3 = 1, row 4 / 3 = 1. */
        int columns = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(parent), "vesk-columns"));
        int count = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(parent), "vesk-count"));
        /* Guards the division below: a grid without a stored column count reads as 0 here and is
           treated as a single column. */
        if (columns <= 0) columns = 1;
        gtk_grid_attach(GTK_GRID(parent), w, count % columns, count / columns, 1, 1);
        g_object_set_data(G_OBJECT(parent), "vesk-count", GINT_TO_POINTER(count + 1));
    } else if (GTK_IS_BOX(parent)) {
        /* Children keep their natural size along the box and are not stretched; a program that
           wants a filling area has to get it from the container or from style rules. */
        gtk_box_pack_start(GTK_BOX(parent), w, FALSE, FALSE, 0);
    } else if (GTK_IS_CONTAINER(parent)) {
        gtk_container_add(GTK_CONTAINER(parent), w);
    }
    gtk_widget_show(w);
    return ui_new_id(a, kind, w);
}

/* create() shows the boxes inside the window but leaves the window itself hidden, so widgets can
   be built before anything appears. Showing a window that is already visible changes nothing, so
   this may be called repeatedly. */
static void ui_present(UiApp *a) { gtk_widget_show(a->window); }

/* The text is set as plain text, so angle brackets in an error message appear as they are. The
   banner starts hidden and is shown here on first use; ui_tree() lists it only while it is
   visible. */
static void ui_show_banner(UiApp *a, const char *text) {
    gtk_label_set_text(GTK_LABEL(a->banner), text);
    gtk_widget_show(a->banner);
}

/* ---- the window ---- */

static gboolean on_delete(GtkWidget *w, GdkEvent *ev, gpointer data) {
    (void)w;
    (void)ev;
    UiApp *a = data;
    a->closed = 1;
    return TRUE; /* destroy() tears the window down */
}

static void ui_load_script(UiApp *a);

/* Builds the fixed frame of the window: a vertical outer box holding banner, status line and
   content, in that order. The menu bar is later moved to the top of it and status bars are packed
   at its end. The returned handle is the UiApp pointer as an integer, and 0 means GTK could not be
   initialised, for instance without a display. */
int64_t __vesk_ui_create(const char *title, int32_t width, int32_t height) {
    if (!gtk_init_check(NULL, NULL)) return 0;
    UiApp *a = vesk_xcalloc(1, sizeof *a);
    /* The struct is zeroed, but 0 is a valid file descriptor, so the unopened pipe ends are marked
       with -1. */
    a->signal_pipe[0] = a->signal_pipe[1] = -1;
    a->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(a->window), title ? title : "");
    gtk_window_set_default_size(GTK_WINDOW(a->window), width > 0 ? width : 640, height > 0 ? height : 480);
    g_signal_connect(a->window, "delete-event", G_CALLBACK(on_delete), a);
    /* The app holds its own reference to the group besides the window's, since menus and shortcuts
       use it throughout; __vesk_ui_destroy() drops it after the window is gone. */
    a->accels = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(a->window), GTK_ACCEL_GROUP(a->accels));
    a->outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(a->window), a->outer);
    a->banner = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(a->banner), TRUE);
    gtk_label_set_selectable(GTK_LABEL(a->banner), TRUE);
    gtk_widget_set_name(a->banner, "vesk-dev-error");
    gtk_box_pack_start(GTK_BOX(a->outer), a->banner, FALSE, FALSE, 0);
    /* Like the banner, the status line is created hidden and takes no room until
       __vesk_ui_set_label() shows it. */
    a->status = gtk_label_new("");
    gtk_box_pack_start(GTK_BOX(a->outer), a->status, FALSE, FALSE, 4);
    a->content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(a->content), 8);
    /* The content box is the child that expands, so extra window height goes to the program's
       widgets while banner and status line keep their natural height. */
    gtk_box_pack_start(GTK_BOX(a->outer), a->content, TRUE, TRUE, 0);
    GtkCssProvider *banner_css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(
        banner_css, "#vesk-dev-error { background-color: #7f1d1d; color: #ffffff; padding: 8px; font-family: monospace; }", -1,
        NULL);
    /* The priority lies above the one used by __vesk_ui_load_css() and ui_apply_css(), so a
       program's own styles cannot make the error banner unreadable by overriding these colours. */
    gtk_style_context_add_provider(gtk_widget_get_style_context(a->banner), GTK_STYLE_PROVIDER(banner_css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 10);
    g_object_unref(banner_css);
    gtk_widget_show(a->outer);
    gtk_widget_show(a->content);
    /* Signals and script are set up last, once the widgets they may act on exist. */
    ui_watch_signals(a);
    ui_load_script(a);
    return (int64_t)(intptr_t)a;
}

static void ui_save_window(UiApp *a);

/* The order matters. The window size is read while the window still exists, then the sources are
   stopped so that none of them runs against a destroyed window, then the window goes. Pending GTK
   events are drained before the app is freed, because handlers run from them may still reach it
   through the widgets' data. */
void __vesk_ui_destroy(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (!a) return;
    ui_save_window(a);
    ui_stop_sources(a);
    gtk_widget_destroy(a->window);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    g_object_unref(a->accels);
    ui_free_app(a);
}

void __vesk_ui_set_title(int64_t handle, const char *title) {
    UiApp *a = ui_app(handle);
    if (a) gtk_window_set_title(GTK_WINDOW(a->window), title ? title : "");
}

/* The line of text under the menu bar, above the content. */
void __vesk_ui_set_label(int64_t handle, const char *text) {
    UiApp *a = ui_app(handle);
    if (!a) return;
    gtk_label_set_text(GTK_LABEL(a->status), text ? text : "");
    gtk_widget_show(a->status);
}

/* ---- the main loop ---- */

static void ui_script_step(UiApp *a);

/* ---- boxes and other containers ---- */

static int ui_begin(UiApp *a, const char *kind, GtkWidget *w) {
    int id = ui_add(a, kind, w);
    ui_push(a, id);
    return id;
}

/* For containers made of two widgets, such as a scrolled window around a box. The outer one is
   placed in the parent and owns the item; the inner one shares its id, so that later children go
   into the box and not directly into a widget that can hold just one child. */
static int ui_begin_inner(UiApp *a, const char *kind, GtkWidget *outer, GtkWidget *inner) {
    int id = ui_add(a, kind, outer);
    ui_share_id(a, id, outer, inner);
    ui_push(a, id);
    return id;
}

int32_t __vesk_ui_begin_box(int64_t handle, int32_t vertical) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    return ui_begin(a, "box", gtk_box_new(vertical ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL, 6));
}



static void ui_destroy_child(GtkWidget *w, gpointer data) {
    (void)data;
    gtk_widget_destroy(w);
}

/* Empties a container but keeps the container itself and its id. */
void __vesk_ui_box_clear(int64_t handle, int32_t box) {
    UiApp *a = ui_app(handle);
    GtkWidget *w = ui_widget(a, box);
    /* A scroll, frame or expander has its children in an inner box. Without this step the loop
       would destroy that box, leaving nowhere to put new widgets. */
    GtkWidget *inner = w ? g_object_get_data(G_OBJECT(w), "vesk-inner") : NULL;
    if (inner) w = inner;
    /* foreach passes over a container's internal children, so parts that GTK built for itself are
       not destroyed. */
    if (w && GTK_IS_CONTAINER(w)) gtk_container_foreach(GTK_CONTAINER(w), ui_destroy_child, NULL);
}

int32_t __vesk_ui_begin_row(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    return ui_begin(a, "row", gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6));
}


int32_t __vesk_ui_begin_scroll(int64_t handle, int32_t height) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    /* The height is a minimum for the visible area, not a limit on the content: a taller content
       scrolls. With 0 or less GTK's own minimum applies. */
    GtkWidget *sw = gtk_scrolled_window_new(NULL, NULL);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    if (height > 0) gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(sw), height);
    GtkWidget *inner = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_add(GTK_CONTAINER(sw), inner);
    gtk_widget_show(inner);
    return ui_begin_inner(a, "scroll", sw, inner);
}


int32_t __vesk_ui_begin_grid(int64_t handle, int32_t columns) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *g = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(g), 4);
    gtk_grid_set_column_spacing(GTK_GRID(g), 8);
    /* ui_add() reads this number for every child it places. It is stored as at least 1, so a
       column count of 0 or below gives a single column. */
    g_object_set_data(G_OBJECT(g), "vesk-columns", GINT_TO_POINTER(columns > 0 ? columns : 1));
    return ui_begin(a, "grid", g);
}


int32_t __vesk_ui_begin_frame(int64_t handle, const char *title) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    /* A NULL label makes a frame without a title gap in its border, so an empty title is turned
       into NULL. */
    GtkWidget *f = gtk_frame_new(title && *title ? title : NULL);
    GtkWidget *inner = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(inner), 6);
    gtk_container_add(GTK_CONTAINER(f), inner);
    gtk_widget_show(inner);
    return ui_begin_inner(a, "frame", f, inner);
}


int32_t __vesk_ui_begin_expander(int64_t handle, const char *title, int32_t open) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *e = gtk_expander_new(title ? title : "");
    gtk_expander_set_expanded(GTK_EXPANDER(e), open != 0);
    GtkWidget *inner = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_add(GTK_CONTAINER(e), inner);
    gtk_widget_show(inner);
    return ui_begin_inner(a, "expander", e, inner);
}


/* The handler is connected before any page exists, so the switch to the first page also goes
   through on_value(). ui_begin() leaves the notebook current, ready for __vesk_ui_add_tab(). */
int32_t __vesk_ui_begin_tabs(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *nb = gtk_notebook_new();
    g_signal_connect(nb, "switch-page", G_CALLBACK(on_value), NULL);
    int id = ui_begin(a, "tabs", nb);
    return id;
}

/* A new page of the current tabs; later widgets go into it. */
int32_t __vesk_ui_add_tab(int64_t handle, const char *title) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    /* add_tab right after another tab's widgets: back to the tabs first. */
    while (a->n_stack > 0) {
        UiItem *top = ui_item(a, a->stack[a->n_stack - 1]);
        /* Takes off tab pages only. With tabs and page A on the stack, A is popped and the
           notebook is current again; with a box open inside A, the loop stops at once and the
           check below rejects the call. */
        if (!top || strcmp(top->kind, "tab") != 0) break;
        ui_pop(a);
    }
    GtkWidget *nb = ui_current(a);
    if (!GTK_IS_NOTEBOOK(nb)) return 0;
    GtkWidget *page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(page), 6);
    gtk_notebook_append_page(GTK_NOTEBOOK(nb), page, gtk_label_new(title ? title : ""));
    gtk_widget_show(page);
    /* The page does not go through ui_add(), which would append it without its title label; it is
       attached by hand and only gets its id here. */
    int id = ui_new_id(a, "tab", page);
    ui_push(a, id);
    return id;
}


/* Pages count from 0. An id that is not a notebook gives -1, the same answer GTK gives for a
   notebook without pages. */
int32_t __vesk_ui_tabs_page(int64_t handle, int32_t id) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    return w && GTK_IS_NOTEBOOK(w) ? gtk_notebook_get_current_page(GTK_NOTEBOOK(w)) : -1;
}

/* GTK takes a negative number as the last page and ignores one past the end. A real change of page
   emits switch-page, so it is reported as EV_CHANGE just like a click on the tab. */
void __vesk_ui_tabs_set_page(int64_t handle, int32_t id, int32_t page) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (w && GTK_IS_NOTEBOOK(w)) gtk_notebook_set_current_page(GTK_NOTEBOOK(w), page);
}

/* ---- text widgets ---- */

int32_t __vesk_ui_add_label(int64_t handle, const char *text) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *l = gtk_label_new(NULL);
    gtk_label_set_text(GTK_LABEL(l), text ? text : ""); /* plain text, never markup */
    gtk_label_set_xalign(GTK_LABEL(l), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(l), TRUE);
    return ui_add(a, "label", l);
}

/* A link of a label or a link button: the program hears of it (link_uri);
 * only web and mail addresses are opened, and not while a test script runs. */
static gboolean on_link(GtkWidget *w, const char *uri, gpointer data) {
    (void)data;
    UiApp *a = g_object_get_data(G_OBJECT(w), "vesk-app");
    if (!a) return TRUE;
    free(a->link);
    /* The address is copied because the caller's string belongs to the widget. It is stored before
       the event is emitted, so the program can read it when it handles the click; a later link
       replaces it. */
    a->link = vesk_xstrdup(uri ? uri : "");
    ui_emit(w, EV_CLICK);
    if (ui_uri_launchable(uri) && !a->script_on) gtk_show_uri_on_window(GTK_WINDOW(a->window), uri, GDK_CURRENT_TIME, NULL);
    return TRUE;
}

/* A link button's activate-link signal carries no address, so it is fetched from the button and
   passed on. Labels and buttons thus share one path for the event and for the decision to open. */
static gboolean on_link_button(GtkLinkButton *b, gpointer data) {
    return on_link(GTK_WIDGET(b), gtk_link_button_get_uri(b), data);
}

/* Markup that Pango cannot read is shown as the text it is. */
static void ui_label_markup(GtkWidget *l, const char *markup) {
    if (!markup) markup = "";
    /* A trial parse with no outputs, used just as a yes or no answer. It comes before the label is
       touched, so unreadable markup never leaves the label half set or empty. */
    if (pango_parse_markup(markup, -1, 0, NULL, NULL, NULL, NULL)) {
        gtk_label_set_markup(GTK_LABEL(l), markup);
    } else {
        gtk_label_set_text(GTK_LABEL(l), markup);
    }
}

int32_t __vesk_ui_add_markup(int64_t handle, const char *markup) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *l = gtk_label_new(NULL);
    ui_label_markup(l, markup);
    gtk_label_set_xalign(GTK_LABEL(l), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(l), TRUE);
    g_signal_connect(l, "activate-link", G_CALLBACK(on_link), NULL);
    return ui_add(a, "markup", l);
}

/* Works on other labels too, not only those made by __vesk_ui_add_markup(). Setting markup
   replaces the whole text. */
void __vesk_ui_set_markup(int64_t handle, int32_t id, const char *markup) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (w && GTK_IS_LABEL(w)) ui_label_markup(w, markup);
}

int32_t __vesk_ui_add_link(int64_t handle, const char *uri, const char *label) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    /* An empty or NULL label falls back to the address, so the button has something to show. */
    GtkWidget *b = gtk_link_button_new_with_label(uri ? uri : "", label && *label ? label : uri);
    /* Without this the button would stretch over the full width of a vertical box and be clickable
       far from its text. */
    gtk_widget_set_halign(b, GTK_ALIGN_START);
    g_signal_connect(b, "activate-link", G_CALLBACK(on_link_button), NULL);
    return ui_add(a, "link", b);
}

int32_t __vesk_ui_add_button(int64_t handle, const char *text) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *b = gtk_button_new_with_label(text ? text : "");
    g_signal_connect(b, "clicked", G_CALLBACK(on_clicked), NULL);
    return ui_add(a, "button", b);
}

static gboolean on_entry_key(GtkWidget *w, GdkEventKey *ev, gpointer data);

int32_t __vesk_ui_add_entry(int64_t handle, const char *text) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *e = gtk_entry_new();
    /* The initial text is a placeholder, as an empty field shows it. */
    gtk_entry_set_placeholder_text(GTK_ENTRY(e), text ? text : "");
    g_signal_connect(e, "changed", G_CALLBACK(on_changed), NULL);
    g_signal_connect(e, "activate", G_CALLBACK(on_activate), NULL);
    return ui_add(a, "entry", e);
}

/* The search-changed signal comes after a short pause in typing, not on each keystroke, which
   spares the program a search per letter. The item kind is "entry", and since the widget is a
   GtkEntry the text, password and submit functions work on it as well. */
int32_t __vesk_ui_add_search(int64_t handle, const char *placeholder) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *e = gtk_search_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(e), placeholder ? placeholder : "");
    g_signal_connect(e, "search-changed", G_CALLBACK(on_changed), NULL);
    g_signal_connect(e, "activate", G_CALLBACK(on_activate), NULL);
    return ui_add(a, "entry", e);
}

int32_t __vesk_ui_add_text(int64_t handle, int32_t height) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *tv = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(tv), GTK_WRAP_WORD_CHAR);
    if (height > 0) gtk_widget_set_size_request(tv, -1, height);
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(tv));
    /* The changed signal comes from the buffer, not from the view. Connecting it swapped puts the
       view in the first argument, so on_changed() sees a widget that carries the app and the id. */
    g_signal_connect_swapped(buf, "changed", G_CALLBACK(on_changed), tv);
    return ui_add(a, "text", tv);
}

/* Sets the height in pixels from a row count at 24 pixels a row: 5 rows ask for 120. A count of 0
   or less is taken as 1. It replaces the height given to __vesk_ui_add_text(). */
void __vesk_ui_text_set_rows(int64_t handle, int32_t id, int32_t rows, int32_t max_rows) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (!w || !GTK_IS_TEXT_VIEW(w)) return;
    (void)max_rows;
    gtk_widget_set_size_request(w, -1, (rows > 0 ? rows : 1) * 24);
}

/* The text a widget shows, as a new string (empty for kinds without one). */
static char *ui_text_of(GtkWidget *w) {
    if (!w) return vesk_xstrdup("");
    /* Spin buttons are entries in GTK 3, so they end here and yield the number as it is typed in
       the field. */
    if (GTK_IS_ENTRY(w)) return vesk_xstrdup(gtk_entry_get_text(GTK_ENTRY(w)));
    if (GTK_IS_LABEL(w)) return vesk_xstrdup(gtk_label_get_text(GTK_LABEL(w)));
    if (GTK_IS_TEXT_VIEW(w)) {
        GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
        GtkTextIter s, e;
        gtk_text_buffer_get_bounds(buf, &s, &e);
        /* FALSE leaves out text hidden by tags, so the result matches what is on screen. */
        gchar *t = gtk_text_buffer_get_text(buf, &s, &e, FALSE);
        char *out = vesk_xstrdup(t);
        g_free(t);
        return out;
    }
    if (GTK_IS_COMBO_BOX_TEXT(w)) {
        gchar *t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(w));
        /* A combo without a selection has a NULL text, reported as an empty string. */
        char *out = vesk_xstrdup(t ? t : "");
        g_free(t);
        return out;
    }
    /* Covers check, radio and toggle buttons too, since they derive from GtkButton. A button
       without a label, such as one with just an icon, gives an empty string. */
    if (GTK_IS_BUTTON(w)) {
        const char *t = gtk_button_get_label(GTK_BUTTON(w));
        return vesk_xstrdup(t ? t : "");
    }
    return vesk_xstrdup("");
}

/* Finds the matching setter from the widget's GTK type, so one call covers fields, labels,
   buttons, expanders and frames. Other kinds are left alone, and NULL counts as the empty text. */
void __vesk_ui_set_widget_text(int64_t handle, int32_t id, const char *text) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (!w) return;
    if (!text) text = "";
    if (GTK_IS_ENTRY(w)) {
        /* Equal text is not written again. That keeps the cursor and selection where they are when
           a program writes a field's text back while handling its change. */
        if (strcmp(gtk_entry_get_text(GTK_ENTRY(w)), text) != 0) gtk_entry_set_text(GTK_ENTRY(w), text);
    } else if (GTK_IS_LABEL(w)) {
        gtk_label_set_text(GTK_LABEL(w), text);
    } else if (GTK_IS_TEXT_VIEW(w)) {
        GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
        char *now = ui_text_of(w);
        /* Setting a text buffer emits its changed signal even for the same text. Without this
           comparison, a program that sets the text on every change event could keep itself busy
           without end. */
        if (strcmp(now, text) != 0) gtk_text_buffer_set_text(buf, text, -1);
        free(now);
    } else if (GTK_IS_BUTTON(w)) {
        gtk_button_set_label(GTK_BUTTON(w), text);
    } else if (GTK_IS_EXPANDER(w)) {
        gtk_expander_set_label(GTK_EXPANDER(w), text);
    } else if (GTK_IS_FRAME(w)) {
        gtk_frame_set_label(GTK_FRAME(w), text);
    }
}

char *__vesk_ui_get_entry(int64_t handle, int32_t id) { return vesk_kept_text(ui_text_of(ui_widget(ui_app(handle), id))); }

/* On hides the typed characters; the text itself stays the same and is still what
   __vesk_ui_get_entry() returns. */
void __vesk_ui_set_password(int64_t handle, int32_t id, int32_t on) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (w && GTK_IS_ENTRY(w)) gtk_entry_set_visibility(GTK_ENTRY(w), on == 0);
}

/* Enter in the field clicks the window's default button. */
void __vesk_ui_set_enter_submits(int64_t handle, int32_t id, int32_t on) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (w && GTK_IS_ENTRY(w)) gtk_entry_set_activates_default(GTK_ENTRY(w), on != 0);
}

/* ---- keys ---- */

static gboolean on_entry_key(GtkWidget *w, GdkEventKey *ev, gpointer data) {
    (void)data;
    UiApp *a = g_object_get_data(G_OBJECT(w), "vesk-app");
    if (!a) return FALSE;
    const char *name = gdk_keyval_name(ev->keyval);
    /* The app keeps one key name, in GDK spelling such as "Return" or "a", so a later key press
       overwrites it. Names too long for the buffer are cut. */
    snprintf(a->key, sizeof a->key, "%s", name ? name : "");
    ui_emit(w, EV_KEY);
    return FALSE;
}

void __vesk_ui_watch_keys(int64_t handle, int32_t id) {
    UiApp *a = ui_app(handle);
    GtkWidget *w = ui_widget(a, id);
    /* The mark on the widget makes repeated calls harmless: a second connection would report each
       key twice. ui_script_key() reads the same mark to decide whether a scripted key is reported. */
    if (!w || g_object_get_data(G_OBJECT(w), "vesk-keys")) return;
    g_object_set_data(G_OBJECT(w), "vesk-keys", GINT_TO_POINTER(1));
    gtk_widget_add_events(w, GDK_KEY_PRESS_MASK);
    g_signal_connect(w, "key-press-event", G_CALLBACK(on_entry_key), NULL);
}

/* ---- choices ---- */

int32_t __vesk_ui_add_checkbox(int64_t handle, const char *text, int32_t checked) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *c = gtk_check_button_new_with_label(text ? text : "");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c), checked != 0);
    g_signal_connect(c, "toggled", G_CALLBACK(on_toggled), NULL);
    return ui_add(a, "checkbox", c);
}

int32_t __vesk_ui_add_toggle(int64_t handle, const char *text, int32_t active) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *c = gtk_toggle_button_new_with_label(text ? text : "");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c), active != 0);
    g_signal_connect(c, "toggled", G_CALLBACK(on_toggled), NULL);
    return ui_add(a, "toggle", c);
}

int32_t __vesk_ui_add_switch(int64_t handle, int32_t active) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *s = gtk_switch_new();
    gtk_switch_set_active(GTK_SWITCH(s), active != 0);
    /* Keeps the switch at its natural width at the left edge instead of spreading it over the row. */
    gtk_widget_set_halign(s, GTK_ALIGN_START);
    g_signal_connect(s, "notify::active", G_CALLBACK(on_switch), NULL);
    return ui_add(a, "switch", s);
}


/* The app remembers the first radio button of the group, and later ones join through it. If that
   button no longer exists, the next radio starts a new group and takes its place. */
int32_t __vesk_ui_add_radio(int64_t handle, const char *text, int32_t active) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *first = ui_widget(a, a->radio_group);
    GtkWidget *r = first && GTK_IS_RADIO_BUTTON(first)
                       ? gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(first), text ? text : "")
                       : gtk_radio_button_new_with_label(NULL, text ? text : "");
    /* Turning the new button on turns another member of the group off. The new button has no
       handler yet, and on_toggled() drops the signal of the one switched off, so no event comes
       from building the group. */
    if (active) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r), TRUE);
    g_signal_connect(r, "toggled", G_CALLBACK(on_toggled), NULL);
    int id = ui_add(a, "radio", r);
    if (!first) a->radio_group = id;
    return id;
}

/* Check and radio buttons count as toggle buttons here. For an expander "on" means open; widgets
   without an on state give 0. */
static int ui_is_on(GtkWidget *w) {
    if (!w) return 0;
    if (GTK_IS_TOGGLE_BUTTON(w)) return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)) ? 1 : 0;
    if (GTK_IS_SWITCH(w)) return gtk_switch_get_active(GTK_SWITCH(w)) ? 1 : 0;
    if (GTK_IS_EXPANDER(w)) return gtk_expander_get_expanded(GTK_EXPANDER(w)) ? 1 : 0;
    return 0;
}

static void ui_set_on(GtkWidget *w, int on) {
    if (!w) return;
    /* Both sides are reduced to 0 or 1 before comparing, so an on value of 5 equals an active
       button and does not toggle it. */
    if (GTK_IS_TOGGLE_BUTTON(w) && ui_is_on(w) != (on != 0)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on != 0);
    if (GTK_IS_SWITCH(w) && ui_is_on(w) != (on != 0)) gtk_switch_set_active(GTK_SWITCH(w), on != 0);
    if (GTK_IS_EXPANDER(w)) gtk_expander_set_expanded(GTK_EXPANDER(w), on != 0);
}


/* ---- numbers ---- */

int32_t __vesk_ui_add_slider(int64_t handle, int32_t min, int32_t max, int32_t value) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    /* GTK needs a range with min below max. A call with min 5 and max 5 gives the range 5 to 6
       instead of no slider. */
    if (max <= min) max = min + 1;
    GtkWidget *s = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, min, max, 1);
    /* No decimals: the slider moves in whole numbers, which fits the integer that
       __vesk_ui_get_value() reads back. The value set next is limited to the range by GTK. */
    gtk_scale_set_digits(GTK_SCALE(s), 0);
    gtk_range_set_value(GTK_RANGE(s), value);
    g_signal_connect(s, "value-changed", G_CALLBACK(on_value), NULL);
    return ui_add(a, "slider", s);
}

int32_t __vesk_ui_add_spin(int64_t handle, int32_t min, int32_t max, int32_t value) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    if (max <= min) max = min + 1;
    GtkWidget *s = gtk_spin_button_new_with_range(min, max, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), value);
    g_signal_connect(s, "value-changed", G_CALLBACK(on_value), NULL);
    return ui_add(a, "spin", s);
}

int32_t __vesk_ui_add_progress(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    return ui_add(a, "progress", gtk_progress_bar_new());
}

int32_t __vesk_ui_add_level(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    /* The bar runs from 0 to 100, so its value is the percentage itself, while a progress bar
       works with a fraction from 0 to 1. __vesk_ui_set_progress() converts for both. */
    return ui_add(a, "level", gtk_level_bar_new_for_interval(0, 100));
}

/* A percentage for bars (what the UI dialect writes for <progress> and
 * <meter>); the value itself for sliders and spins. */
void __vesk_ui_set_progress(int64_t handle, int32_t id, int32_t percent) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (!w) return;
    /* Clamped to the range 0 to 1 first: -5 gives 0, 250 gives 1, and 37 gives 0.37, which a
       progress bar takes as it is and a level bar as 37. */
    double f = percent < 0 ? 0 : percent > 100 ? 1 : percent / 100.0;
    if (GTK_IS_PROGRESS_BAR(w)) gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w), f);
    if (GTK_IS_LEVEL_BAR(w)) gtk_level_bar_set_value(GTK_LEVEL_BAR(w), f * 100);
}

/* Reads whatever number the widget has, and for widgets without one falls back to the on state, so
   a checkbox answers 1 or 0. An unknown id also gives 0. */
int32_t __vesk_ui_get_value(int64_t handle, int32_t id) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (!w) return 0;
    if (GTK_IS_SPIN_BUTTON(w)) return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w));
    if (GTK_IS_RANGE(w)) return (int32_t)gtk_range_get_value(GTK_RANGE(w));
    /* The added 0.5 rounds to the nearest number. 29 percent is stored as 0.29, and 0.29 * 100
       comes out slightly below 29 in floating point, which a plain cast would cut to 28. */
    if (GTK_IS_PROGRESS_BAR(w)) return (int32_t)(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(w)) * 100 + 0.5);
    if (GTK_IS_LEVEL_BAR(w)) return (int32_t)(gtk_level_bar_get_value(GTK_LEVEL_BAR(w)) + 0.5);
    return ui_is_on(w);
}

/* Sliders and spin buttons take the number as it is, limited to their range by GTK. Everything
   else goes on to __vesk_ui_set_progress(), which changes just bars. */
void __vesk_ui_set_value(int64_t handle, int32_t id, int32_t value) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (!w) return;
    if (GTK_IS_SPIN_BUTTON(w)) {
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), value);
    } else if (GTK_IS_RANGE(w)) {
        gtk_range_set_value(GTK_RANGE(w), value);
    } else {
        __vesk_ui_set_progress(handle, id, value);
    }
}

/* ---- lists and combos ---- */

static void on_list_selection(GtkTreeSelection *sel, gpointer data) {
    (void)sel;
    /* The selection object is not a widget, so the tree view comes in as the signal's data. It
       carries the list's app and id, set in __vesk_ui_add_list(). */
    ui_emit(GTK_WIDGET(data), EV_CHANGE);
}

static void on_row_activated(GtkTreeView *tv, GtkTreePath *path, GtkTreeViewColumn *col, gpointer data) {
    (void)path;
    (void)col;
    (void)data;
    ui_emit(GTK_WIDGET(tv), EV_ACTIVATE);
}

/* A list is three objects: a store with one text column, a tree view showing it and a scrolled
   window around the view. The scrolled window is the widget of the item; the store is kept in the
   item and the view under "vesk-view", so that the list functions can reach both from the id. */
int32_t __vesk_ui_add_list(int64_t handle, int32_t height) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkListStore *store = gtk_list_store_new(1, G_TYPE_STRING);
    GtkWidget *tv = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(tv), FALSE);
    GtkCellRenderer *cell = gtk_cell_renderer_text_new();
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(tv), -1, "", cell, "text", 0, NULL);
    GtkWidget *sw = gtk_scrolled_window_new(NULL, NULL);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(sw), height > 0 ? height : 120);
    gtk_container_add(GTK_CONTAINER(sw), tv);
    gtk_widget_show(tv);
    int id = ui_add(a, "list", sw);
    /* Ids start at 1 and index the items array from 0. The reference made by gtk_list_store_new()
       is not dropped here, and the tree view holds one of its own. */
    a->items[id - 1].store = G_OBJECT(store);
    /* Row events come from the tree view, not from the scrolled window that ui_add() registered.
       Giving the view the same app and id makes them arrive as events of the list. */
    g_object_set_data(G_OBJECT(tv), "vesk-app", a);
    g_object_set_data(G_OBJECT(tv), "vesk-id", GINT_TO_POINTER(id));
    g_object_set_data(G_OBJECT(sw), "vesk-view", tv);
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(tv)), "changed", G_CALLBACK(on_list_selection), tv);
    g_signal_connect(tv, "row-activated", G_CALLBACK(on_row_activated), NULL);
    return id;
}

/* Tells lists from other widgets by their store: an id of another kind gives NULL and leaves
   *store untouched. Callers therefore have to check the result before they use the store. */
static GtkTreeView *ui_list_view(UiApp *a, int32_t id, GtkListStore **store) {
    UiItem *it = ui_item(a, id);
    if (!it || !it->store) return NULL;
    *store = GTK_LIST_STORE(it->store);
    return GTK_TREE_VIEW(g_object_get_data(G_OBJECT(it->widget), "vesk-view"));
}

void __vesk_ui_list_add(int64_t handle, int32_t id, const char *text) {
    GtkListStore *store;
    if (!ui_list_view(ui_app(handle), id, &store)) return;
    GtkTreeIter iter;
    gtk_list_store_append(store, &iter);
    /* Column 0 is the text column and -1 ends the argument list. */
    gtk_list_store_set(store, &iter, 0, text ? text : "", -1);
}

void __vesk_ui_list_clear(int64_t handle, int32_t id) {
    GtkListStore *store;
    if (ui_list_view(ui_app(handle), id, &store)) gtk_list_store_clear(store);
}

/* Rows count from 0. Both an unknown list and a list without a selection give -1. */
int32_t __vesk_ui_list_selected(int64_t handle, int32_t id) {
    GtkListStore *store;
    GtkTreeView *tv = ui_list_view(ui_app(handle), id, &store);
    if (!tv) return -1;
    GtkTreeIter iter;
    GtkTreeModel *model;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(tv), &model, &iter)) return -1;
    GtkTreePath *path = gtk_tree_model_get_path(model, &iter);
    /* The store is flat, so a path has a single index, which is the row number. The array belongs
       to the path and must be read before the path is freed. */
    int32_t index = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return index;
}

char *__vesk_ui_list_selected_text(int64_t handle, int32_t id) {
    GtkListStore *store;
    GtkTreeView *tv = ui_list_view(ui_app(handle), id, &store);
    GtkTreeIter iter;
    GtkTreeModel *model;
    if (!tv || !gtk_tree_selection_get_selected(gtk_tree_view_get_selection(tv), &model, &iter)) return vesk_kept_text(vesk_xstrdup(""));
    gchar *text = NULL;
    gtk_tree_model_get(model, &iter, 0, &text, -1);
    char *out = vesk_xstrdup(text ? text : "");
    g_free(text);
    return vesk_kept_text(out);
}

/* A negative index or one past the last row clears the selection. The call goes through the normal
   selection signal, so a change made here reaches on_list_selection() as a user's choice does. */
void __vesk_ui_list_set_selected(int64_t handle, int32_t id, int32_t index) {
    GtkListStore *store;
    GtkTreeView *tv = ui_list_view(ui_app(handle), id, &store);
    if (!tv) return;
    GtkTreeSelection *sel = gtk_tree_view_get_selection(tv);
    GtkTreeIter iter;
    if (index < 0 || !gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store), &iter, NULL, index)) {
        gtk_tree_selection_unselect_all(sel);
        return;
    }
    gtk_tree_selection_select_iter(sel, &iter);
}

/* ---- virtual lists: rows of markup in a list box ---- */

static void on_lv_selected(GtkListBox *box, GtkListBoxRow *row, gpointer data) {
    (void)row;
    GtkWidget *owner = data;
    /* The mark is set while the program itself clears or selects rows, so those changes are not
       reported as the user's. */
    if (!g_object_get_data(G_OBJECT(box), "vesk-quiet")) ui_emit(owner, EV_CHANGE);
}

static void on_lv_activated(GtkListBox *box, GtkListBoxRow *row, gpointer data) {
    (void)box;
    (void)row;
    ui_emit(GTK_WIDGET(data), EV_ACTIVATE);
}

/* Records which end of the list was reached before emitting the event, so that a program can load
   more rows there. Sides other than top and bottom are stored as an empty string. */
static void on_lv_edge(GtkScrolledWindow *sw, GtkPositionType pos, gpointer data) {
    (void)data;
    UiApp *a = g_object_get_data(G_OBJECT(sw), "vesk-app");
    if (!a) return;
    snprintf(a->edge, sizeof a->edge, "%s", pos == GTK_POS_TOP ? "top" : pos == GTK_POS_BOTTOM ? "bottom" : "");
    ui_emit(GTK_WIDGET(sw), EV_SCROLL);
}

/* The scrolled window is the item's widget and the list box inside is kept under "vesk-rows". That
   key is also what marks a widget as a listview for ui_rows() and for the tree output. The row
   handlers get the scrolled window as data, because it is the one that carries the id. */
int32_t __vesk_ui_add_listview(int64_t handle, int32_t height) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *sw = gtk_scrolled_window_new(NULL, NULL);
    /* With horizontal scrolling off, the list follows the width of its rows instead of adding a
       bar at the bottom. */
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(sw), height > 0 ? height : 200);
    GtkWidget *lb = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(lb), GTK_SELECTION_SINGLE);
    gtk_container_add(GTK_CONTAINER(sw), lb);
    gtk_widget_show(lb);
    int id = ui_add(a, "listview", sw);
    g_object_set_data(G_OBJECT(sw), "vesk-rows", lb);
    g_signal_connect(lb, "row-selected", G_CALLBACK(on_lv_selected), sw);
    g_signal_connect(lb, "row-activated", G_CALLBACK(on_lv_activated), sw);
    g_signal_connect(sw, "edge-reached", G_CALLBACK(on_lv_edge), NULL);
    return id;
}

/* Answers NULL for an unknown id and for widgets that are no listview, which lets the functions
   below do nothing on a wrong id. */
static GtkListBox *ui_rows(UiApp *a, int32_t id) {
    GtkWidget *w = ui_widget(a, id);
    GtkWidget *lb = w ? g_object_get_data(G_OBJECT(w), "vesk-rows") : NULL;
    return lb ? GTK_LIST_BOX(lb) : NULL;
}

void __vesk_ui_listview_add(int64_t handle, int32_t id, const char *markup) {
    GtkListBox *lb = ui_rows(ui_app(handle), id);
    if (!lb) return;
    GtkWidget *l = gtk_label_new(NULL);
    ui_label_markup(l, markup);
    gtk_label_set_xalign(GTK_LABEL(l), 0.0f);
    gtk_widget_set_margin_start(l, 6);
    gtk_widget_set_margin_end(l, 6);
    gtk_widget_set_margin_top(l, 3);
    gtk_widget_set_margin_bottom(l, 3);
    gtk_widget_show(l);
    /* GTK wraps the label in a GtkListBoxRow by itself, and -1 appends it. Reading a row's text
       therefore means going through the row to its child, as __vesk_ui_listview_selected_text()
       does. */
    gtk_list_box_insert(lb, l, -1);
}

void __vesk_ui_listview_clear(int64_t handle, int32_t id) {
    GtkListBox *lb = ui_rows(ui_app(handle), id);
    if (!lb) return;
    /* Destroying the selected row makes the list box report an empty selection. The mark silences
       that for the duration of the loop and has to be removed afterwards, or later clicks would go
       unreported. */
    g_object_set_data(G_OBJECT(lb), "vesk-quiet", GINT_TO_POINTER(1));
    gtk_container_foreach(GTK_CONTAINER(lb), ui_destroy_child, NULL);
    g_object_set_data(G_OBJECT(lb), "vesk-quiet", NULL);
}

int32_t __vesk_ui_listview_count(int64_t handle, int32_t id) {
    GtkListBox *lb = ui_rows(ui_app(handle), id);
    if (!lb) return 0;
    GList *kids = gtk_container_get_children(GTK_CONTAINER(lb));
    int32_t n = (int32_t)g_list_length(kids);
    /* Frees just the list cells; the rows still belong to the list box. */
    g_list_free(kids);
    return n;
}

int32_t __vesk_ui_listview_selected(int64_t handle, int32_t id) {
    GtkListBox *lb = ui_rows(ui_app(handle), id);
    GtkListBoxRow *row = lb ? gtk_list_box_get_selected_row(lb) : NULL;
    return row ? gtk_list_box_row_get_index(row) : -1;
}

void __vesk_ui_listview_set_selected(int64_t handle, int32_t id, int32_t index) {
    GtkListBox *lb = ui_rows(ui_app(handle), id);
    if (!lb) return;
    /* GTK gives NULL for an index past the end, so both a negative and a too large index clear the
       selection. */
    GtkListBoxRow *row = index >= 0 ? gtk_list_box_get_row_at_index(lb, index) : NULL;
    /* Selecting from the program is no user event. */
    g_object_set_data(G_OBJECT(lb), "vesk-quiet", GINT_TO_POINTER(1));
    if (row) {
        gtk_list_box_select_row(lb, row);
    } else {
        gtk_list_box_unselect_all(lb);
    }
    g_object_set_data(G_OBJECT(lb), "vesk-quiet", NULL);
}

char *__vesk_ui_listview_selected_text(int64_t handle, int32_t id) {
    GtkListBox *lb = ui_rows(ui_app(handle), id);
    GtkListBoxRow *row = lb ? gtk_list_box_get_selected_row(lb) : NULL;
    GtkWidget *l = row ? gtk_bin_get_child(GTK_BIN(row)) : NULL;
    /* The text comes back without markup: a row added as "<b>Inbox</b>" reads "Inbox". No
       selection gives an empty string. */
    return vesk_kept_text(vesk_xstrdup(l && GTK_IS_LABEL(l) ? gtk_label_get_text(GTK_LABEL(l)) : ""));
}

int32_t __vesk_ui_add_combo(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *c = gtk_combo_box_text_new();
    g_signal_connect(c, "changed", G_CALLBACK(on_changed), NULL);
    return ui_add(a, "combo", c);
}

void __vesk_ui_combo_add(int64_t handle, int32_t id, const char *text) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (w && GTK_IS_COMBO_BOX_TEXT(w)) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w), text ? text : "");
}

void __vesk_ui_combo_clear(int64_t handle, int32_t id) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (w && GTK_IS_COMBO_BOX_TEXT(w)) gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(w));
}

int32_t __vesk_ui_combo_selected(int64_t handle, int32_t id) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    return w && GTK_IS_COMBO_BOX(w) ? gtk_combo_box_get_active(GTK_COMBO_BOX(w)) : -1;
}

/* An index of -1 clears the choice. The combo's changed signal fires for this call too, not just
   for a choice by the user. */
void __vesk_ui_combo_set_selected(int64_t handle, int32_t id, int32_t index) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (w && GTK_IS_COMBO_BOX(w)) gtk_combo_box_set_active(GTK_COMBO_BOX(w), index);
}

char *__vesk_ui_combo_selected_text(int64_t handle, int32_t id) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    return vesk_kept_text(w && GTK_IS_COMBO_BOX_TEXT(w) ? ui_text_of(w) : vesk_xstrdup(""));
}

/* ---- small widgets ---- */

int32_t __vesk_ui_add_separator(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *parent = ui_current(a);
    /* The line is drawn across the direction of the current container: a horizontal row gets a
       vertical line between its widgets. Parents without a direction get a horizontal one. */
    int row = GTK_IS_ORIENTABLE(parent) &&
              gtk_orientable_get_orientation(GTK_ORIENTABLE(parent)) == GTK_ORIENTATION_HORIZONTAL;
    return ui_add(a, "separator", gtk_separator_new(row ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL));
}

int32_t __vesk_ui_add_spinner(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    return ui_add(a, "spinner", gtk_spinner_new());
}

void __vesk_ui_spinner_start(int64_t handle, int32_t id) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (w && GTK_IS_SPINNER(w)) gtk_spinner_start(GTK_SPINNER(w));
}

void __vesk_ui_spinner_stop(int64_t handle, int32_t id) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (w && GTK_IS_SPINNER(w)) gtk_spinner_stop(GTK_SPINNER(w));
}

int32_t __vesk_ui_add_statusbar(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *s = gtk_statusbar_new();
    /* Always at the bottom of the window, whatever container is current. */
    gtk_box_pack_end(GTK_BOX(a->outer), s, FALSE, FALSE, 0);
    gtk_widget_show(s);
    /* Registered directly, since ui_add() would put it into the current container. ui_tree() in
       turn finds it through the items and not by walking the content box. */
    return ui_new_id(a, "statusbar", s);
}

void __vesk_ui_statusbar_push(int64_t handle, int32_t id, const char *text) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (!w || !GTK_IS_STATUSBAR(w)) return;
    guint ctx = gtk_statusbar_get_context_id(GTK_STATUSBAR(w), "vesk");
    /* GTK keeps messages as a stack per context. Clearing it first means one message at a time, so
       old texts do not pile up or come back. */
    gtk_statusbar_remove_all(GTK_STATUSBAR(w), ctx);
    gtk_statusbar_push(GTK_STATUSBAR(w), ctx, text ? text : "");
}

int32_t __vesk_ui_add_icon(int64_t handle, const char *name, int32_t size) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *img = gtk_image_new_from_icon_name(name ? name : "", GTK_ICON_SIZE_BUTTON);
    /* The pixel size overrides the named size class; with 0 or less the button size stays in
       force. */
    if (size > 0) gtk_image_set_pixel_size(GTK_IMAGE(img), size);
    return ui_add(a, "icon", img);
}

void __vesk_ui_button_set_icon(int64_t handle, int32_t id, const char *name, int32_t size) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (!w || !GTK_IS_BUTTON(w)) return;
    GtkWidget *img = gtk_image_new_from_icon_name(name ? name : "", GTK_ICON_SIZE_BUTTON);
    if (size > 0) gtk_image_set_pixel_size(GTK_IMAGE(img), size);
    gtk_button_set_image(GTK_BUTTON(w), img);
    /* Without this, desktop settings may hide images on buttons that also have a label. */
    gtk_button_set_always_show_image(GTK_BUTTON(w), TRUE);
}

/* One positive size is enough: a width of 200 with height 0 asks for 200 pixels across and a free
   height, and GdkPixbuf keeps the proportions. A file that cannot be read shows the
   "image-missing" icon, replacing any earlier picture. */
static void ui_image_load(GtkWidget *img, const char *path, int w, int h) {
    GError *err = NULL;
    GdkPixbuf *pb = (w > 0 || h > 0) ? gdk_pixbuf_new_from_file_at_size(path, w > 0 ? w : -1, h > 0 ? h : -1, &err)
                                     : gdk_pixbuf_new_from_file(path, &err);
    if (!pb) {
        g_clear_error(&err);
        gtk_image_set_from_icon_name(GTK_IMAGE(img), "image-missing", GTK_ICON_SIZE_DIALOG);
        return;
    }
    gtk_image_set_from_pixbuf(GTK_IMAGE(img), pb);
    /* The image holds its own reference to the pixbuf, so the one from loading is released here. */
    g_object_unref(pb);
}

int32_t __vesk_ui_add_image(int64_t handle, const char *path, int32_t width, int32_t height) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *img = gtk_image_new();
    if (path && *path) ui_image_load(img, path, width, height);
    return ui_add(a, "image", img);
}

void __vesk_ui_set_image_file(int64_t handle, int32_t id, const char *path, int32_t width, int32_t height) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (w && GTK_IS_IMAGE(w) && path) ui_image_load(w, path, width, height);
}

/* An image from bytes in memory (a byte[] of the program). */
static void ui_image_bytes(GtkWidget *img, const unsigned char *bytes, int w, int h) {
    size_t n = bytes ? (size_t)vesk_array_count(bytes) : 0;
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new();
    /* Both sizes have to be given, and the picture is scaled to exactly that size, proportions or
       not. With just one of them it keeps its own size, unlike an image loaded from a file. */
    if (w > 0 && h > 0) gdk_pixbuf_loader_set_size(loader, w, h);
    gboolean ok = n > 0 && gdk_pixbuf_loader_write(loader, bytes, n, NULL);
    /* The close call stands first in the expression so that it also runs after a failed write: a
       loader has to be closed before it is released. Closing can fail too, for instance on data
       that ends early, and that counts as no image. */
    ok = gdk_pixbuf_loader_close(loader, NULL) && ok;
    GdkPixbuf *pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : NULL;
    if (pb) {
        gtk_image_set_from_pixbuf(GTK_IMAGE(img), pb);
    } else {
        gtk_image_set_from_icon_name(GTK_IMAGE(img), "image-missing", GTK_ICON_SIZE_DIALOG);
    }
    /* The pixbuf belongs to the loader, so the loader is released last, after the image has taken
       its own reference. */
    g_object_unref(loader);
}

int32_t __vesk_ui_add_image_bytes(int64_t handle, const unsigned char *bytes, int32_t width, int32_t height) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *img = gtk_image_new();
    ui_image_bytes(img, bytes, width, height);
    return ui_add(a, "image", img);
}

void __vesk_ui_set_image_bytes(int64_t handle, int32_t id, const unsigned char *bytes, int32_t width, int32_t height) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (w && GTK_IS_IMAGE(w)) ui_image_bytes(w, bytes, width, height);
}

/* ---- drops ---- */

static void on_drop(GtkWidget *w, GdkDragContext *ctx, gint x, gint y, GtkSelectionData *data, guint info, guint time,
                    gpointer user) {
    (void)x, (void)y, (void)info, (void)user;
    UiApp *a = g_object_get_data(G_OBJECT(w), "vesk-app");
    if (!a) return;
    /* The previous drop is cleared completely first, so that afterwards either files or text is
       set, not a mix of an old drop and a new one. */
    g_strfreev(a->drop_files);
    a->drop_files = NULL;
    free(a->drop_text);
    a->drop_text = NULL;
    gchar **uris = gtk_selection_data_get_uris(data);
    if (uris && uris[0]) {
        GPtrArray *files = g_ptr_array_new();
        for (gchar **u = uris; *u; ++u) {
            /* Addresses that do not name a local file give NULL and are left out. A drop of only
               such addresses still ends in a list, an empty one. */
            gchar *file = g_filename_from_uri(*u, NULL, NULL);
            if (file) g_ptr_array_add(files, file);
        }
        g_ptr_array_add(files, NULL);
        /* Frees the array object but keeps its contents, which the NULL added above turns into a
           string list. The next drop releases it with g_strfreev(). */
        a->drop_files = (gchar **)g_ptr_array_free(files, FALSE);
    } else {
        guchar *text = gtk_selection_data_get_text(data);
        a->drop_text = vesk_xstrdup(text ? (const char *)text : "");
        g_free(text);
    }
    g_strfreev(uris);
    /* Success, and no deletion at the source, since the drop is accepted as a copy. */
    gtk_drag_finish(ctx, TRUE, FALSE, time);
    ui_emit(w, EV_DROP);
}

void __vesk_ui_watch_drop(int64_t handle, int32_t id) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    /* As with watched keys, the mark prevents a second connection, which would deliver each drop
       twice. */
    if (!w || g_object_get_data(G_OBJECT(w), "vesk-drop")) return;
    g_object_set_data(G_OBJECT(w), "vesk-drop", GINT_TO_POINTER(1));
    /* The widget has to become a drop target before types can be added to it, so it starts with
       none and then gets addresses and plain text. */
    gtk_drag_dest_set(w, GTK_DEST_DEFAULT_ALL, NULL, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(w);
    gtk_drag_dest_add_text_targets(w);
    g_signal_connect(w, "drag-data-received", G_CALLBACK(on_drop), NULL);
}

/* ---- look: classes, theme, font size ---- */

static void ui_apply_css(GtkWidget *w, const char *css) {
    GtkStyleContext *sc = gtk_widget_get_style_context(w);
    GtkCssProvider *old = g_object_get_data(G_OBJECT(w), "vesk-css");
    /* Removed before the new provider replaces it in the widget's data, which drops the old one's
       reference. Otherwise the rules of every earlier class text would stay in effect. */
    if (old) gtk_style_context_remove_provider(sc, GTK_STYLE_PROVIDER(old));
    GtkCssProvider *p = gtk_css_provider_new();
    gtk_css_provider_load_from_data(p, css, -1, NULL);
    /* A provider added to one widget's context applies to that widget and not to its children,
       which is why ui_restyle() can use "*" as the selector. At equal priority it also wins over
       providers added for the whole screen, so classes beat the program's style sheet. */
    gtk_style_context_add_provider(sc, GTK_STYLE_PROVIDER(p), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_set_data_full(G_OBJECT(w), "vesk-css", p, g_object_unref);
}

/* The widget keeps its class text; each change rewrites its own rules. */
static void ui_restyle(GtkWidget *w) {
    const char *classes = g_object_get_data(G_OBJECT(w), "vesk-classes");
    char *css = __vesk_ui_tw_css("*", classes ? classes : "");
    ui_apply_css(w, css);
    free(css);
    if (GTK_IS_BOX(w) && classes) {
        /* Direction is no CSS property in GTK, so it is read from the classes separately and set
           on the box itself. */
        int kind = __vesk_ui_tw_kind(classes);
        if (kind) {
            gtk_orientable_set_orientation(GTK_ORIENTABLE(w),
                                           kind == 1 ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL);
        }
    }
}



/* The program's own style sheet, for the whole window. */
void __vesk_ui_load_css(int64_t handle, const char *css) {
    UiApp *a = ui_app(handle);
    if (!a || !css) return;
    GtkCssProvider *p = gtk_css_provider_new();
    gtk_css_provider_load_from_data(p, css, -1, NULL);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(a->window), GTK_STYLE_PROVIDER(p),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(p);
}

static void ui_apply_theme(UiApp *a) {
    GtkSettings *s = gtk_settings_get_default();
    /* With THEME_SYSTEM the setting is not touched, so the desktop's preference is not
       overwritten. */
    if (s && a->theme != THEME_SYSTEM) {
        g_object_set(s, "gtk-application-prefer-dark-theme", a->theme == THEME_DARK, NULL);
    }
    /* One provider is created on first use and then reloaded, so repeated changes of the font size
       do not add up. Its priority is one below the program's sheet and the class rules, which can
       therefore still set sizes of their own. */
    if (!a->theme_css) {
        a->theme_css = gtk_css_provider_new();
        gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(a->window), GTK_STYLE_PROVIDER(a->theme_css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION - 1);
    }
    char css[96] = "";
    /* With no font size the text stays empty, and loading it removes an earlier size rule. A size
       of 14 gives "* { font-size: 14pt; }". */
    if (a->font_size > 0) snprintf(css, sizeof css, "* { font-size: %dpt; }", a->font_size);
    gtk_css_provider_load_from_data(GTK_CSS_PROVIDER(a->theme_css), css, -1, NULL);
}



void __vesk_ui_set_enabled(int64_t handle, int32_t id, int32_t on) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (w) gtk_widget_set_sensitive(w, on != 0);
}

void __vesk_ui_set_visible(int64_t handle, int32_t id, int32_t on) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    /* Hiding a container hides its whole content, and ui_tree() then leaves out that whole branch. */
    if (w) gtk_widget_set_visible(w, on != 0);
}

int32_t __vesk_ui_get_visible(int64_t handle, int32_t id) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    /* Tells the widget's own setting. A widget inside a hidden container can still answer 1. */
    return w && gtk_widget_get_visible(w) ? 1 : 0;
}

void __vesk_ui_set_tooltip(int64_t handle, int32_t id, const char *text) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    /* NULL removes the tooltip; an empty string is turned into it so that no empty bubble appears. */
    if (w) gtk_widget_set_tooltip_text(w, text && *text ? text : NULL);
}

void __vesk_ui_set_focus(int64_t handle, int32_t id) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (!w) return;
    /* The item of a list is its scrolled window, while the arrow keys are handled by the tree view
       inside, so the focus goes there. */
    GtkWidget *inner = g_object_get_data(G_OBJECT(w), "vesk-view");
    gtk_widget_grab_focus(inner ? inner : w);
}

void __vesk_ui_set_default(int64_t handle, int32_t id) {
    UiApp *a = ui_app(handle);
    GtkWidget *w = ui_widget(a, id);
    if (!w || !GTK_IS_BUTTON(w)) return;
    /* GTK accepts only a widget that can be the default, so this comes before the next call.
       Fields with __vesk_ui_set_enter_submits() then click this button on Enter. */
    gtk_widget_set_can_default(w, TRUE);
    gtk_window_set_default(GTK_WINDOW(a->window), w);
}

/* ---- menus, header bar ---- */

static void on_menu_item(GtkMenuItem *item, gpointer data) {
    (void)data;
    ui_emit(GTK_WIDGET(item), EV_CLICK);
}

int32_t __vesk_ui_menu_new(int64_t handle, const char *label) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    /* The bar is created with the first menu, so a program without menus has none. It is packed
       after the other parts and then moved to position 0, above banner and status line. */
    if (!a->menubar) {
        a->menubar = gtk_menu_bar_new();
        gtk_box_pack_start(GTK_BOX(a->outer), a->menubar, FALSE, FALSE, 0);
        gtk_box_reorder_child(GTK_BOX(a->outer), a->menubar, 0);
        gtk_widget_show(a->menubar);
    }
    GtkWidget *top = gtk_menu_item_new_with_mnemonic(label ? label : "");
    GtkWidget *menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), GTK_ACCEL_GROUP(a->accels));
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(a->menubar), top);
    gtk_widget_show_all(top);
    /* The id belongs to the entry in the bar. Its drop-down is kept under "vesk-menu", where
       ui_menu_add() and __vesk_ui_menu_separator() look it up from that id. */
    int id = ui_new_id(a, "menu", top);
    g_object_set_data(G_OBJECT(top), "vesk-menu", menu);
    return id;
}

/* Returns 0 when the id given is not a top-level menu, recognised by its "vesk-menu" data. An
   underscore in the label marks the mnemonic letter. */
static int ui_menu_add(UiApp *a, int32_t menu, const char *label, const char *accel) {
    GtkWidget *top = ui_widget(a, menu);
    GtkWidget *shell = top ? g_object_get_data(G_OBJECT(top), "vesk-menu") : NULL;
    if (!shell) return 0;
    GtkWidget *item = gtk_menu_item_new_with_mnemonic(label ? label : "");
    if (accel && *accel) {
        guint key = 0;
        GdkModifierType mods = 0;
        gtk_accelerator_parse(accel, &key, &mods);
        /* An accelerator such as "<Control>s" parses into the key s and the Control modifier. Text
           that cannot be read gives key 0, and the item is then added without a shortcut. The
           shortcut fires the same activate signal as a click, so both arrive through
           on_menu_item(). */
        if (key) gtk_widget_add_accelerator(item, "activate", GTK_ACCEL_GROUP(a->accels), key, mods, GTK_ACCEL_VISIBLE);
    }
    g_signal_connect(item, "activate", G_CALLBACK(on_menu_item), NULL);
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
    gtk_widget_show(item);
    return ui_new_id(a, "menu_item", item);
}

int32_t __vesk_ui_menu_item(int64_t handle, int32_t menu, const char *label) {
    UiApp *a = ui_app(handle);
    return a ? ui_menu_add(a, menu, label, NULL) : 0;
}

int32_t __vesk_ui_menu_item_accel(int64_t handle, int32_t menu, const char *label, const char *accel) {
    UiApp *a = ui_app(handle);
    return a ? ui_menu_add(a, menu, label, accel) : 0;
}

void __vesk_ui_menu_separator(int64_t handle, int32_t menu) {
    GtkWidget *top = ui_widget(ui_app(handle), menu);
    GtkWidget *shell = top ? g_object_get_data(G_OBJECT(top), "vesk-menu") : NULL;
    if (!shell) return;
    GtkWidget *sep = gtk_separator_menu_item_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), sep);
    gtk_widget_show(sep);
}

void __vesk_ui_set_accel(int64_t handle, int32_t id, const char *accel) {
    UiApp *a = ui_app(handle);
    GtkWidget *w = ui_widget(a, id);
    if (!w || !accel) return;
    guint key = 0;
    GdkModifierType mods = 0;
    gtk_accelerator_parse(accel, &key, &mods);
    if (!key) return;
    /* Menu items react to activate and buttons to clicked. The shortcut triggers that signal, so
       it takes the same way as the mouse. It is added to shortcuts the widget already has. */
    const char *signal = GTK_IS_MENU_ITEM(w) ? "activate" : "clicked";
    gtk_widget_add_accelerator(w, signal, GTK_ACCEL_GROUP(a->accels), key, mods, GTK_ACCEL_VISIBLE);
}

/* A context menu of items separated by "|": choosing one is an EV_MENU
 * event of the widget, its index in menu_choice. */
static void on_context_item(GtkMenuItem *item, gpointer data) {
    GtkWidget *owner = data;
    UiApp *a = g_object_get_data(G_OBJECT(owner), "vesk-app");
    if (!a) return;
    /* Stored before the event, for the program to read while handling it. The app has one such
       value, shared by all context menus, so it belongs to the latest choice. */
    a->menu_choice = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "vesk-index"));
    ui_emit(owner, EV_MENU);
}

static gboolean on_context_press(GtkWidget *w, GdkEventButton *ev, gpointer data) {
    (void)data;
    /* Reacts to a single press of the right button; GDK reports double and triple clicks as other
       event types. Other presses go on to the widget, while a right click ends here, so a text
       field's built-in menu does not open as well. */
    if (ev->type != GDK_BUTTON_PRESS || ev->button != GDK_BUTTON_SECONDARY) return FALSE;
    GtkWidget *menu = g_object_get_data(G_OBJECT(w), "vesk-context");
    if (menu) gtk_menu_popup_at_pointer(GTK_MENU(menu), (GdkEvent *)ev);
    return TRUE;
}

void __vesk_ui_context_menu(int64_t handle, int32_t id, const char *items) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (!w || !items) return;
    GtkWidget *menu = gtk_menu_new();
    gchar **labels = g_strsplit(items, "|", -1);
    /* The index is the position in the text: "Copy|Paste|Delete" gives 0, 1 and 2, so choosing
       Paste sets menu_choice to 1. Empty parts also become items and count. */
    for (int i = 0; labels[i]; ++i) {
        GtkWidget *item = gtk_menu_item_new_with_label(labels[i]);
        g_object_set_data(G_OBJECT(item), "vesk-index", GINT_TO_POINTER(i));
        g_signal_connect(item, "activate", G_CALLBACK(on_context_item), w);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        gtk_widget_show(item);
    }
    g_strfreev(labels);
    gtk_menu_attach_to_widget(GTK_MENU(menu), w, NULL);
    /* The press handler looks up the menu at the time of the click, so a later call only has to
       swap the stored menu. Connecting again would open it twice per click. */
    int first = g_object_get_data(G_OBJECT(w), "vesk-context") == NULL;
    g_object_set_data(G_OBJECT(w), "vesk-context", menu);
    if (first) {
        gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK);
        g_signal_connect(w, "button-press-event", G_CALLBACK(on_context_press), NULL);
    }
}

void __vesk_ui_use_headerbar(int64_t handle, const char *title, const char *subtitle) {
    UiApp *a = ui_app(handle);
    /* The first call wins: with a header bar in place, neither title nor subtitle is changed by
       another. */
    if (!a || a->header) return;
    a->header = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(a->header), TRUE);
    gtk_header_bar_set_title(GTK_HEADER_BAR(a->header), title ? title : "");
    if (subtitle && *subtitle) gtk_header_bar_set_subtitle(GTK_HEADER_BAR(a->header), subtitle);
    /* GTK expects a title bar to be set before the window is first shown, so the header bar
       belongs to the building phase. */
    gtk_window_set_titlebar(GTK_WINDOW(a->window), a->header);
    gtk_widget_show(a->header);
}

/* A button at the end of the header bar (or at its start when start is 0). */
int32_t __vesk_ui_header_button(int64_t handle, const char *label, int32_t at_end) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    /* Creates the header bar on demand with the window's current title, so a program can add a
       button without setting up the bar first. */
    if (!a->header) __vesk_ui_use_headerbar(handle, gtk_window_get_title(GTK_WINDOW(a->window)), NULL);
    GtkWidget *b = gtk_button_new_with_label(label ? label : "");
    g_signal_connect(b, "clicked", G_CALLBACK(on_clicked), NULL);
    if (at_end) {
        gtk_header_bar_pack_end(GTK_HEADER_BAR(a->header), b);
    } else {
        gtk_header_bar_pack_start(GTK_HEADER_BAR(a->header), b);
    }
    gtk_widget_show(b);
    /* The button bypasses ui_add(), since its place is the bar and not the current container. It
       behaves as an ordinary "button" item afterwards, and ui_tree() finds it by its parent. */
    return ui_new_id(a, "button", b);
}

/* ---- more windows ---- */

static gboolean on_window_delete(GtkWidget *w, GdkEvent *ev, gpointer data) {
    (void)ev;
    (void)data;
    ui_emit(w, EV_CLOSE);
    return TRUE; /* the program decides, with window_close */
}

/* A second window; later widgets go into it until end_box. */
int32_t __vesk_ui_window_open(int64_t handle, const char *title, int32_t width, int32_t height) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(win), title ? title : "");
    gtk_window_set_transient_for(GTK_WINDOW(win), GTK_WINDOW(a->window));
    gtk_window_set_default_size(GTK_WINDOW(win), width > 0 ? width : 400, height > 0 ? height : 300);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(box), 8);
    gtk_container_add(GTK_CONTAINER(win), box);
    gtk_widget_show(box);
    g_signal_connect(win, "delete-event", G_CALLBACK(on_window_delete), NULL);
    int id = ui_new_id(a, "window", win);
    ui_share_id(a, id, win, box);
    gtk_widget_show(win);
    ui_push(a, id);
    return id;
}

void __vesk_ui_window_close(int64_t handle, int32_t id) {
    UiApp *a = ui_app(handle);
    UiItem *it = ui_item(a, id);
    /* The check of the kind keeps this call from destroying an ordinary widget when given the
       wrong id. Destroying the window takes all widgets in it along. */
    if (it && strcmp(it->kind, "window") == 0) gtk_widget_destroy(it->widget);
}

void __vesk_ui_window_set_title(int64_t handle, int32_t id, const char *title) {
    UiApp *a = ui_app(handle);
    UiItem *it = ui_item(a, id);
    if (it && strcmp(it->kind, "window") == 0) gtk_window_set_title(GTK_WINDOW(it->widget), title ? title : "");
}


/* ---- the window's size and its memory ---- */

void __vesk_ui_remember_window(int64_t handle, const char *key) {
    UiApp *a = ui_app(handle);
    int w = 0, h = 0;
    /* The window keeps its default size when no stored size is found, so a first start works
       without any preparation. */
    if (a && ui_recall_window_size(a, key, &w, &h)) gtk_window_resize(GTK_WINDOW(a->window), w, h);
}

/* Must run while the window exists, so __vesk_ui_destroy() calls it before anything is taken down. */
static void ui_save_window(UiApp *a) {
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(a->window), &w, &h);
    ui_store_window_size(a, w, h);
}

void __vesk_ui_set_window_size(int64_t handle, int32_t width, int32_t height) {
    UiApp *a = ui_app(handle);
    if (a && width > 0 && height > 0) gtk_window_resize(GTK_WINDOW(a->window), width, height);
}

/* The width times 65536 plus the height: both through one value. */
int64_t __vesk_ui_window_size(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    int w = 0, h = 0;
    /* A resize requested just before is still waiting in the event queue. Handling it first makes
       the answer the new size and not the old one. */
    ui_settle();
    gtk_window_get_size(GTK_WINDOW(a->window), &w, &h);
    /* For 800 by 600 this is 800 * 65536 + 600 = 52429400. Dividing by 65536 gives back 800 and
       the remainder is 600, which holds for heights below 65536. */
    return (int64_t)w * 65536 + h;
}

void __vesk_ui_set_maximized(int64_t handle, int32_t on) {
    UiApp *a = ui_app(handle);
    if (!a) return;
    if (on) {
        gtk_window_maximize(GTK_WINDOW(a->window));
    } else {
        gtk_window_unmaximize(GTK_WINDOW(a->window));
    }
}

int32_t __vesk_ui_is_maximized(int64_t handle) {
    UiApp *a = ui_app(handle);
    return a && gtk_window_is_maximized(GTK_WINDOW(a->window)) ? 1 : 0;
}

void __vesk_ui_focus_window(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (a) gtk_window_present(GTK_WINDOW(a->window));
}

void __vesk_ui_set_urgent(int64_t handle, int32_t on) {
    UiApp *a = ui_app(handle);
    if (a) gtk_window_set_urgency_hint(GTK_WINDOW(a->window), on != 0);
}

int32_t __vesk_ui_is_urgent(int64_t handle) {
    UiApp *a = ui_app(handle);
    return a && gtk_window_get_urgency_hint(GTK_WINDOW(a->window)) ? 1 : 0;
}

/* ---- clipboard ---- */

void __vesk_ui_clipboard_set(int64_t handle, const char *text) {
    UiApp *a = ui_app(handle);
    if (!a) return;
    GtkClipboard *cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(cb, text ? text : "", -1);
}

char *__vesk_ui_clipboard_get(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (!a) return vesk_kept_text(vesk_xstrdup(""));
    /* Waits for the owner of the clipboard and runs the GTK main loop meanwhile, so other handlers
       can fire before this returns. No text on the clipboard gives NULL, reported as an empty
       string. */
    gchar *t = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    char *out = vesk_xstrdup(t ? t : "");
    g_free(t);
    return vesk_kept_text(out);
}

/* ---- names and the agent tree ---- */

typedef struct {
    UiApp *app;
    GString *out;
    int depth;
} UiTreeWalk;

static void ui_tree_walk(GtkWidget *w, gpointer data);

/* Writes the line of one item, then the rows of a list below it. The text begins as what
   ui_text_of() gives and is replaced for kinds whose state says more than their label. */
static void ui_tree_item(UiTreeWalk *walk, GtkWidget *w, UiItem *it) {
    char *text = ui_text_of(w);
    if (GTK_IS_TOGGLE_BUTTON(w) || GTK_IS_SWITCH(w)) {
        /* A ticked box labelled Save reads "[x] Save", an unticked one "[ ] Save". A switch has no
           label, so just the mark remains. */
        char *marked = g_strdup_printf("[%c] %s", ui_is_on(w) ? 'x' : ' ', text);
        free(text);
        text = vesk_xstrdup(marked);
        g_free(marked);
    } else if (GTK_IS_RANGE(w) || GTK_IS_SPIN_BUTTON(w) || GTK_IS_PROGRESS_BAR(w) || GTK_IS_LEVEL_BAR(w)) {
        free(text);
        text = g_strdup_printf("%d", __vesk_ui_get_value((int64_t)(intptr_t)walk->app, ui_widget_id(w)));
        /* The text is released with free() at the end, so a string made by GLib is copied first
           and the original returned with g_free(). The same is done for the page number below. */
        char *copy = vesk_xstrdup(text);
        g_free(text);
        text = copy;
    } else if (GTK_IS_NOTEBOOK(w)) {
        free(text);
        text = g_strdup_printf("page %d", gtk_notebook_get_current_page(GTK_NOTEBOOK(w)));
        char *copy = vesk_xstrdup(text);
        g_free(text);
        text = copy;
    } else if (GTK_IS_STATUSBAR(w)) {
        GtkWidget *area = gtk_statusbar_get_message_area(GTK_STATUSBAR(w));
        GList *kids = gtk_container_get_children(GTK_CONTAINER(area));
        free(text);
        text = vesk_xstrdup(kids && GTK_IS_LABEL(kids->data) ? gtk_label_get_text(GTK_LABEL(kids->data)) : "");
        g_list_free(kids);
    }
    ui_tree_line(walk->out, walk->depth, it->kind, it->name, text);
    free(text);
    GtkWidget *rows = g_object_get_data(G_OBJECT(w), "vesk-rows");
    if (rows) {
        GList *kids = gtk_container_get_children(GTK_CONTAINER(rows));
        GtkListBoxRow *picked = gtk_list_box_get_selected_row(GTK_LIST_BOX(rows));
        for (GList *k = kids; k; k = k->next) {
            GtkWidget *l = gtk_bin_get_child(GTK_BIN(k->data));
            /* Rows have no items of their own, so they are written here one level deeper than the
               list. The star marks the selected one. */
            ui_tree_line(walk->out, walk->depth + 1, k->data == (gpointer)picked ? "row*" : "row", NULL,
                         l && GTK_IS_LABEL(l) ? gtk_label_get_text(GTK_LABEL(l)) : "");
        }
        g_list_free(kids);
    }
    if (it->store) {
        GtkTreeView *tv = g_object_get_data(G_OBJECT(w), "vesk-view");
        GtkTreeSelection *sel = tv ? gtk_tree_view_get_selection(tv) : NULL;
        GtkTreeIter iter;
        /* An empty store has no first row and the loop is skipped. */
        gboolean more = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(it->store), &iter);
        while (more) {
            gchar *row = NULL;
            gtk_tree_model_get(GTK_TREE_MODEL(it->store), &iter, 0, &row, -1);
            int picked = sel && gtk_tree_selection_iter_is_selected(sel, &iter);
            ui_tree_line(walk->out, walk->depth + 1, picked ? "row*" : "row", NULL, row ? row : "");
            g_free(row);
            more = gtk_tree_model_iter_next(GTK_TREE_MODEL(it->store), &iter);
        }
    }
}

static void ui_tree_walk(GtkWidget *w, gpointer data) {
    UiTreeWalk *walk = data;
    int id = ui_widget_id(w);
    UiItem *it = ui_item(walk->app, id);
    /* Inner boxes of scrolls and frames share their owner's id: once only. */
    int own = it && it->widget == w;
    if (own) {
        if (!gtk_widget_get_visible(w)) return;
        ui_tree_item(walk, w, it);
        /* Both kinds of list have already written their rows, so the walk does not go into their
           views. */
        if (it->store || g_object_get_data(G_OBJECT(w), "vesk-rows")) return;
        walk->depth++;
    }
    if (GTK_IS_CONTAINER(w) && !GTK_IS_COMBO_BOX(w) && !GTK_IS_BUTTON(w)) {
        /* forall also visits internal children, so widgets that GTK keeps in parts of its own are
           still reached. Combos and buttons are not entered, since their inner parts are not
           items. */
        gtk_container_forall(GTK_CONTAINER(w), ui_tree_walk, walk);
    }
    if (own) walk->depth--;
}

/* One line per visible widget: depth, kind, name ("-" for none) and text,
 * separated by tabs; the banner and the status line first when shown, the
 * menus after the content, other windows last. */
static char *ui_tree(UiApp *a) {
    GString *out = g_string_new("");
    ui_tree_line(out, 0, "window", NULL, gtk_window_get_title(GTK_WINDOW(a->window)));
    if (gtk_widget_get_visible(a->banner)) ui_tree_line(out, 1, "banner", NULL, gtk_label_get_text(GTK_LABEL(a->banner)));
    if (gtk_widget_get_visible(a->status)) ui_tree_line(out, 1, "status", NULL, gtk_label_get_text(GTK_LABEL(a->status)));
    UiTreeWalk walk = {a, out, 1};
    gtk_container_forall(GTK_CONTAINER(a->content), ui_tree_walk, &walk);
    /* Menus, status bars, header bar buttons and further windows do not lie in the content box, so
       the walk above misses them. They are picked out of the item table in the order they were
       created, and dead items are skipped. */
    for (int i = 0; i < a->n_items; ++i) {
        UiItem *it = &a->items[i];
        if (!it->alive || !it->widget) continue;
        int loose = strcmp(it->kind, "menu_item") == 0 || strcmp(it->kind, "statusbar") == 0 ||
                    strcmp(it->kind, "window") == 0 || strcmp(it->kind, "menu") == 0 ||
                    (a->header && gtk_widget_get_parent(it->widget) == a->header);
        if (!loose) continue;
        if (GTK_IS_MENU_ITEM(it->widget)) {
            ui_tree_line(out, 1, it->kind, it->name, gtk_menu_item_get_label(GTK_MENU_ITEM(it->widget)));
        } else if (strcmp(it->kind, "window") == 0) {
            ui_tree_line(out, 0, "window", it->name, gtk_window_get_title(GTK_WINDOW(it->widget)));
            /* A second window is written at depth 0 like the main one, with its content from depth
               1. The walk starts at its inner box, whose children are the program's widgets. */
            UiTreeWalk inner = {a, out, 1};
            gtk_container_forall(GTK_CONTAINER(g_object_get_data(G_OBJECT(it->widget), "vesk-inner")), ui_tree_walk,
                                 &inner);
        } else {
            walk.depth = 1;
            ui_tree_walk(it->widget, &walk);
        }
    }
    /* Copied into a string released with free(), like the other texts here, before GLib's buffer
       goes. */
    char *text = vesk_xstrdup(out->str);
    g_string_free(out, TRUE);
    return text;
}

/* ---- the test hook: VESK_UI_SCRIPT ---- */

static void ui_settle(void) {
    for (int i = 0; i < 1000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

/* A PNG of the window, or of one named widget's area of it. */
static void ui_shot(UiApp *a, const char *arg) {
    ui_settle();
    char path[4096];
    const char *sp = strchr(arg, ' ');
    size_t n = sp ? (size_t)(sp - arg) : strlen(arg);
    /* An empty path, or one that does not fit the buffer with its final zero byte, ends the
       command without a picture. */
    if (n == 0 || n >= sizeof path) return;
    memcpy(path, arg, n);
    path[n] = '\0';
    /* A change since the last frame leaves the layout to do: do it now. */
    gtk_container_check_resize(GTK_CONTAINER(a->window));
    int w = gtk_widget_get_allocated_width(a->window);
    int h = gtk_widget_get_allocated_height(a->window);
    /* A window without an area, such as one not laid out yet, cannot be drawn. */
    if (w <= 0 || h <= 0) return;
    int x0 = 0, y0 = 0, cw = w, ch = h;
    if (sp) {
        GtkWidget *part = ui_script_target(a, sp + 1, arg);
        if (!part || !gtk_widget_translate_coordinates(part, a->window, 0, 0, &x0, &y0)) return;
        cw = gtk_widget_get_allocated_width(part);
        ch = gtk_widget_get_allocated_height(part);
        /* The part has to lie fully inside the window's picture. In a window 400 wide, a widget at
           x 350 with width 80 would end at 430, so nothing is written. */
        if (x0 < 0 || y0 < 0 || cw <= 0 || ch <= 0 || x0 + cw > w || y0 + ch > h) return;
    }
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t *cr = cairo_create(surface);
    gtk_widget_draw(a->window, cr);
    cairo_destroy(cr);
    /* Copies the pixels out, which is why the surface can be released right after. The drawing
       context was destroyed before it so that all drawing is finished. */
    GdkPixbuf *pb = gdk_pixbuf_get_from_surface(surface, x0, y0, cw, ch);
    cairo_surface_destroy(surface);
    GError *err = NULL;
    if (!pb || !gdk_pixbuf_save(pb, path, "png", &err, NULL)) {
        fprintf(stderr, "vesk-ui: script: shot %s: %s\n", path, err ? err->message : "no image");
        g_clear_error(&err);
    }
    if (pb) g_object_unref(pb);
}

static int ui_script_click_item(UiApp *a, const char *name) {
    (void)a, (void)name; /* menu items are widgets here */
    return 0;
}

/* The text belongs to the widget and must not be freed. NULL stands both for kinds not covered
   here and for a button without a label. */
static const char *ui_shown_text(GtkWidget *w) {
    if (GTK_IS_BUTTON(w)) return gtk_button_get_label(GTK_BUTTON(w));
    if (GTK_IS_MENU_ITEM(w)) return gtk_menu_item_get_label(GTK_MENU_ITEM(w));
    return NULL;
}

static const char *ui_window_title(GtkWidget *w) { return gtk_window_get_title(GTK_WINDOW(w)); }

/* Goes through the same signals as a real click, so the program's events are the same. Check,
   radio and toggle buttons are buttons to GTK and change state here. Kinds that are not listed are
   ignored. */
static void ui_script_click(GtkWidget *w) {
    if (GTK_IS_MENU_ITEM(w)) {
        gtk_menu_item_activate(GTK_MENU_ITEM(w));
    } else if (GTK_IS_LINK_BUTTON(w)) {
        /* Link buttons are GtkButtons too, so they have to be tested first. Calling the handler
           directly records the address and emits the event without involving GTK's own link
           opening. */
        on_link_button(GTK_LINK_BUTTON(w), NULL);
    } else if (GTK_IS_BUTTON(w)) {
        gtk_button_clicked(GTK_BUTTON(w));
    } else if (GTK_IS_SWITCH(w)) {
        gtk_switch_set_active(GTK_SWITCH(w), !gtk_switch_get_active(GTK_SWITCH(w)));
    }
}

/* Imitates a key press without a GDK event: it stores the name and emits EV_KEY as on_entry_key()
   would, and only for widgets whose keys are watched. The key is not typed into the field. */
static void ui_script_key(UiApp *a, GtkWidget *w, const char *key) {
    GtkWidget *target = g_object_get_data(G_OBJECT(w), "vesk-view");
    if (!target) target = w;
    if (g_object_get_data(G_OBJECT(w), "vesk-keys")) {
        snprintf(a->key, sizeof a->key, "%s", key);
        ui_emit(w, EV_KEY);
    }
    /* Enter in a field normally leads to the activate signal, which no real key press triggers
       here. GTK's own handling of that signal also clicks the default button when the field is set
       to do so. */
    if (strcmp(key, "Return") == 0 && GTK_IS_ENTRY(target)) g_signal_emit_by_name(target, "activate");
}
