/* The desktop UI runtime behind std:ui, on GTK 4.
 *
 * Built against glib, gobject, gio, pango and gdk-pixbuf only: GTK 4 itself
 * is opened at run time (dlopen), so a program builds on a machine whose GTK
 * 4 has no development files, and create() answers 0 where the library or
 * a display is missing. The ids, the event queue, the main loop's wait, the
 * dev-mode signals and the test hook are shared with the GTK 3 runtime
 * (vesk_ui_core.h); this file holds the widgets. A few calls of the GTK 3
 * runtime have no GTK 4 form here yet (drops, tree views, the clipboard's
 * read, accelerators of single widgets) and do nothing. */
#define _DEFAULT_SOURCE 1
#include <dlfcn.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <pango/pango.h>

#include "vesk_ui_core.h"

/* Turns a class list into CSS text scoped to the given selector. The caller gets a heap string and
   frees it with free(), as ui_restyle does. */
char *__vesk_ui_tw_css(const char *selector, const char *classes);
/* ui_restyle reads the result as a layout direction: 0 leaves the box as it was made, 1 makes it
   vertical, and any other value makes it horizontal. */
int32_t __vesk_ui_tw_kind(const char *classes);

/* These numbers are part of GTK 4's binary interface. They are repeated by hand because no GTK 4
   header is included, so the compiler can't check them and they must match the library's own
   enums. */
enum { G4_HORIZONTAL = 0, G4_VERTICAL = 1, G4_ALIGN_START = 1, G4_PRIORITY_APPLICATION = 600 };
/* GTK's marker for "no selection" in list models. It is the largest guint, so it has to be tested
   before a selected position is cast to int32_t or used as an index. */
#define G4_INVALID_POSITION G_MAXUINT

/* Passed by pointer to gsk_renderer_render_texture, so the layout must match the library's
   rectangle: four floats, with the origin first and then the size. Adding, reordering or widening
   a field would make the renderer read wrong numbers. */
typedef struct {
    float x, y, width, height;
} G4Rect;

/* The GTK 4 functions this file calls: return type, name, parameters. */
#define G4_FUNCTIONS(X)                                                                  \
    X(gboolean, gtk_init_check, (void))                                                  \
    X(GtkWidget *, gtk_window_new, (void))                                               \
    X(void, gtk_window_set_title, (GtkWidget *, const char *))                          \
    X(const char *, gtk_window_get_title, (GtkWidget *))                                \
    X(void, gtk_window_set_default_size, (GtkWidget *, int, int))                       \
    X(void, gtk_window_get_default_size, (GtkWidget *, int *, int *))                   \
    X(void, gtk_window_set_child, (GtkWidget *, GtkWidget *))                           \
    X(void, gtk_window_present, (GtkWidget *))                                          \
    X(void, gtk_window_destroy, (GtkWidget *))                                          \
    X(void, gtk_window_set_transient_for, (GtkWidget *, GtkWidget *))                   \
    X(void, gtk_window_set_titlebar, (GtkWidget *, GtkWidget *))                        \
    X(void, gtk_window_maximize, (GtkWidget *))                                         \
    X(void, gtk_window_unmaximize, (GtkWidget *))                                       \
    X(gboolean, gtk_window_is_maximized, (GtkWidget *))                                 \
    X(GtkWidget *, gtk_box_new, (int, int))                                             \
    X(void, gtk_box_append, (GtkWidget *, GtkWidget *))                                 \
    X(void, gtk_box_remove, (GtkWidget *, GtkWidget *))                                 \
    X(void, gtk_orientable_set_orientation, (GtkWidget *, int))                         \
    X(GtkWidget *, gtk_widget_get_first_child, (GtkWidget *))                           \
    X(GtkWidget *, gtk_widget_get_next_sibling, (GtkWidget *))                          \
    X(GtkWidget *, gtk_widget_get_parent, (GtkWidget *))                                \
    X(void, gtk_widget_unparent, (GtkWidget *))                                         \
    X(void, gtk_widget_set_parent, (GtkWidget *, GtkWidget *))                          \
    X(void, gtk_widget_set_visible, (GtkWidget *, gboolean))                            \
    X(gboolean, gtk_widget_get_visible, (GtkWidget *))                                  \
    X(void, gtk_widget_set_sensitive, (GtkWidget *, gboolean))                          \
    X(void, gtk_widget_set_tooltip_text, (GtkWidget *, const char *))                   \
    X(gboolean, gtk_widget_grab_focus, (GtkWidget *))                                   \
    X(void, gtk_widget_set_halign, (GtkWidget *, int))                                  \
    X(void, gtk_widget_set_size_request, (GtkWidget *, int, int))                       \
    X(void, gtk_widget_set_name, (GtkWidget *, const char *))                           \
    X(int, gtk_widget_get_width, (GtkWidget *))                                         \
    X(int, gtk_widget_get_height, (GtkWidget *))                                        \
    X(gboolean, gtk_widget_translate_coordinates,                                       \
      (GtkWidget *, GtkWidget *, double, double, double *, double *))                   \
    X(void, gtk_widget_add_controller, (GtkWidget *, gpointer))                         \
    X(void, gtk_widget_insert_action_group, (GtkWidget *, const char *, gpointer))      \
    X(gpointer, gtk_widget_get_style_context, (GtkWidget *))                            \
    X(void, gtk_style_context_add_provider, (gpointer, gpointer, guint))                \
    X(void, gtk_style_context_remove_provider, (gpointer, gpointer))                    \
    X(void, gtk_style_context_add_provider_for_display, (gpointer, gpointer, guint))    \
    X(gpointer, gdk_display_get_default, (void))                                        \
    X(gpointer, gtk_css_provider_new, (void))                                           \
    X(void, gtk_css_provider_load_from_data, (gpointer, const char *, gssize))          \
    X(gpointer, gtk_settings_get_default, (void))                                       \
    X(GtkWidget *, gtk_label_new, (const char *))                                       \
    X(void, gtk_label_set_text, (GtkWidget *, const char *))                            \
    X(const char *, gtk_label_get_text, (GtkWidget *))                                  \
    X(void, gtk_label_set_markup, (GtkWidget *, const char *))                          \
    X(void, gtk_label_set_xalign, (GtkWidget *, float))                                 \
    X(void, gtk_label_set_wrap, (GtkWidget *, gboolean))                                \
    X(GtkWidget *, gtk_button_new_with_label, (const char *))                           \
    X(void, gtk_button_set_label, (GtkWidget *, const char *))                          \
    X(const char *, gtk_button_get_label, (GtkWidget *))                                \
    X(void, gtk_button_set_icon_name, (GtkWidget *, const char *))                      \
    X(GtkWidget *, gtk_link_button_new_with_label, (const char *, const char *))        \
    X(const char *, gtk_link_button_get_uri, (GtkWidget *))                             \
    X(GtkWidget *, gtk_entry_new, (void))                                               \
    X(void, gtk_entry_set_placeholder_text, (GtkWidget *, const char *))                \
    X(void, gtk_entry_set_visibility, (GtkWidget *, gboolean))                          \
    X(void, gtk_entry_set_activates_default, (GtkWidget *, gboolean))                   \
    X(const char *, gtk_editable_get_text, (GtkWidget *))                               \
    X(void, gtk_editable_set_text, (GtkWidget *, const char *))                         \
    X(GtkWidget *, gtk_check_button_new_with_label, (const char *))                     \
    X(gboolean, gtk_check_button_get_active, (GtkWidget *))                             \
    X(void, gtk_check_button_set_active, (GtkWidget *, gboolean))                       \
    X(void, gtk_check_button_set_group, (GtkWidget *, GtkWidget *))                     \
    X(GtkWidget *, gtk_toggle_button_new_with_label, (const char *))                    \
    X(gboolean, gtk_toggle_button_get_active, (GtkWidget *))                            \
    X(void, gtk_toggle_button_set_active, (GtkWidget *, gboolean))                      \
    X(GtkWidget *, gtk_switch_new, (void))                                              \
    X(gboolean, gtk_switch_get_active, (GtkWidget *))                                   \
    X(void, gtk_switch_set_active, (GtkWidget *, gboolean))                             \
    X(GtkWidget *, gtk_scrolled_window_new, (void))                                     \
    X(void, gtk_scrolled_window_set_child, (GtkWidget *, GtkWidget *))                  \
    X(void, gtk_scrolled_window_set_min_content_height, (GtkWidget *, int))             \
    X(GtkWidget *, gtk_list_box_new, (void))                                            \
    X(void, gtk_list_box_append, (GtkWidget *, GtkWidget *))                            \
    X(void, gtk_list_box_remove, (GtkWidget *, GtkWidget *))                            \
    X(GtkWidget *, gtk_list_box_get_selected_row, (GtkWidget *))                        \
    X(GtkWidget *, gtk_list_box_get_row_at_index, (GtkWidget *, int))                   \
    X(void, gtk_list_box_select_row, (GtkWidget *, GtkWidget *))                        \
    X(void, gtk_list_box_unselect_all, (GtkWidget *))                                   \
    X(int, gtk_list_box_row_get_index, (GtkWidget *))                                   \
    X(GtkWidget *, gtk_list_box_row_get_child, (GtkWidget *))                           \
    X(gpointer, gtk_string_list_new, (const char *const *))                             \
    X(void, gtk_string_list_append, (gpointer, const char *))                           \
    X(void, gtk_string_list_splice, (gpointer, guint, guint, const char *const *))      \
    X(const char *, gtk_string_list_get_string, (gpointer, guint))                      \
    X(GtkWidget *, gtk_drop_down_new, (gpointer, gpointer))                             \
    X(guint, gtk_drop_down_get_selected, (GtkWidget *))                                 \
    X(void, gtk_drop_down_set_selected, (GtkWidget *, guint))                           \
    X(GtkWidget *, gtk_notebook_new, (void))                                            \
    X(int, gtk_notebook_append_page, (GtkWidget *, GtkWidget *, GtkWidget *))           \
    X(int, gtk_notebook_get_current_page, (GtkWidget *))                                \
    X(void, gtk_notebook_set_current_page, (GtkWidget *, int))                          \
    X(GtkWidget *, gtk_grid_new, (void))                                                \
    X(void, gtk_grid_attach, (GtkWidget *, GtkWidget *, int, int, int, int))            \
    X(GtkWidget *, gtk_frame_new, (const char *))                                       \
    X(void, gtk_frame_set_child, (GtkWidget *, GtkWidget *))                            \
    X(GtkWidget *, gtk_expander_new, (const char *))                                    \
    X(void, gtk_expander_set_child, (GtkWidget *, GtkWidget *))                         \
    X(void, gtk_expander_set_expanded, (GtkWidget *, gboolean))                         \
    X(gboolean, gtk_expander_get_expanded, (GtkWidget *))                               \
    X(GtkWidget *, gtk_separator_new, (int))                                            \
    X(GtkWidget *, gtk_progress_bar_new, (void))                                        \
    X(void, gtk_progress_bar_set_fraction, (GtkWidget *, double))                       \
    X(double, gtk_progress_bar_get_fraction, (GtkWidget *))                             \
    X(GtkWidget *, gtk_scale_new_with_range, (int, double, double, double))             \
    X(void, gtk_range_set_value, (GtkWidget *, double))                                 \
    X(double, gtk_range_get_value, (GtkWidget *))                                       \
    X(GtkWidget *, gtk_spin_button_new_with_range, (double, double, double))            \
    X(int, gtk_spin_button_get_value_as_int, (GtkWidget *))                             \
    X(void, gtk_spin_button_set_value, (GtkWidget *, double))                           \
    X(GtkWidget *, gtk_text_view_new, (void))                                           \
    X(gpointer, gtk_text_view_get_buffer, (GtkWidget *))                                \
    X(void, gtk_text_buffer_set_text, (gpointer, const char *, int))                    \
    X(void, gtk_text_buffer_get_bounds, (gpointer, void *, void *))                     \
    X(char *, gtk_text_buffer_get_text, (gpointer, const void *, const void *, gboolean)) \
    X(GtkWidget *, gtk_spinner_new, (void))                                             \
    X(void, gtk_spinner_start, (GtkWidget *))                                           \
    X(void, gtk_spinner_stop, (GtkWidget *))                                            \
    X(GtkWidget *, gtk_image_new, (void))                                               \
    X(GtkWidget *, gtk_image_new_from_icon_name, (const char *))                        \
    X(void, gtk_image_set_from_icon_name, (GtkWidget *, const char *))                  \
    X(void, gtk_image_set_from_pixbuf, (GtkWidget *, GdkPixbuf *))                      \
    X(void, gtk_image_set_pixel_size, (GtkWidget *, int))                               \
    X(GtkWidget *, gtk_header_bar_new, (void))                                          \
    X(void, gtk_header_bar_pack_start, (GtkWidget *, GtkWidget *))                      \
    X(void, gtk_header_bar_pack_end, (GtkWidget *, GtkWidget *))                        \
    X(GtkWidget *, gtk_popover_menu_bar_new_from_model, (gpointer))                     \
    X(GtkWidget *, gtk_popover_new, (void))                                             \
    X(void, gtk_popover_set_child, (GtkWidget *, GtkWidget *))                          \
    X(void, gtk_popover_popup, (GtkWidget *))                                           \
    X(void, gtk_popover_popdown, (GtkWidget *))                                         \
    X(gpointer, gtk_gesture_click_new, (void))                                          \
    X(void, gtk_gesture_single_set_button, (gpointer, guint))                           \
    X(gpointer, gtk_event_controller_key_new, (void))                                   \
    X(gpointer, gtk_shortcut_controller_new, (void))                                    \
    X(void, gtk_shortcut_controller_add_shortcut, (gpointer, gpointer))                 \
    X(gpointer, gtk_shortcut_new, (gpointer, gpointer))                                 \
    X(gpointer, gtk_shortcut_trigger_parse_string, (const char *))                      \
    X(gpointer, gtk_named_action_new, (const char *))                                   \
    X(const char *, gdk_keyval_name, (guint))                                           \
    X(gpointer, gtk_widget_paintable_new, (GtkWidget *))                                \
    X(gpointer, gtk_snapshot_new, (void))                                               \
    X(void, gdk_paintable_snapshot, (gpointer, gpointer, double, double))               \
    X(gpointer, gtk_snapshot_free_to_node, (gpointer))                                  \
    X(gpointer, gtk_native_get_renderer, (GtkWidget *))                                 \
    X(gpointer, gsk_renderer_render_texture, (gpointer, gpointer, const G4Rect *))      \
    X(gboolean, gdk_texture_save_to_png, (gpointer, const char *))                      \
    X(void, gsk_render_node_unref, (gpointer))                                          \
    X(gpointer, gdk_display_get_clipboard, (gpointer))                                  \
    X(void, gdk_clipboard_set_text, (gpointer, const char *))

/* Turns each table entry into a function pointer field with the same name and signature, so calls
   read as g4.gtk_something(...). A GTK function is added to this file by adding one line to
   G4_FUNCTIONS, since both the field and its lookup come from that line. */
#define G4_POINTER(ret, name, params) ret(*name) params;
typedef struct {
    G4_FUNCTIONS(G4_POINTER)
} G4Api;

/* Filled once by g4_open; read-only afterwards. */
static G4Api g4;

/* Opens the library on the first call and answers from the remembered state afterwards, so a
   failed attempt isn't repeated and later calls cost one comparison. The library handle is never
   closed, which keeps the pointers in g4 valid for the rest of the process. */
static int g4_open(void) {
    static int state; /* 0 not tried, 1 open, -1 missing */
    if (state) return state > 0;
    /* RTLD_NOW resolves the library's own dependencies here, so a broken installation shows up as
       a failed open and not as a crash at some later first call. */
    void *lib = dlopen("libgtk-4.so.1", RTLD_NOW | RTLD_GLOBAL);
    /* Failure is recorded before any lookup, so each early return below, including the one inside
       G4_LOAD, leaves the state at "missing". Only the end of the function raises it to 1. */
    state = -1;
    if (!lib) return 0;
#define G4_LOAD(ret, name, params)                        \
    *(void **)(&g4.name) = dlsym(lib, #name);             \
    if (!g4.name) {                                       \
        fprintf(stderr, "vesk-ui: GTK 4 lacks %s\n", #name); \
        return 0;                                         \
    }
    /* Looks up every name in the table and gives up at the first one the library lacks, naming it
       on stderr. A table can then be partly filled, but __vesk_ui_create answers 0 in that case,
       so no handle exists through which the pointers would be called. */
    G4_FUNCTIONS(G4_LOAD)
#undef G4_LOAD
    state = 1;
    return 1;
}

/* The kind of a widget, as this file made it. */
static const char *g4_kind(GtkWidget *w) {
    /* The widget carries a pointer to its app and its id, and the item table holds the kind. The
       item must also name this very widget: an inner box that shares its container's id is not the
       item's widget, so it gets the empty string and matches no kind. */
    UiApp *a = g_object_get_data(G_OBJECT(w), "vesk-app");
    int id = ui_widget_id(w);
    UiItem *it = ui_item(a, id);
    return it && it->widget == w ? it->kind : "";
}

/* The usual guard in the calls below. A NULL widget or an id of another kind gives 0, so a call
   made on the wrong sort of widget does nothing instead of handing GTK an object of the wrong
   type. */
static int is(GtkWidget *w, const char *kind) { return w && strcmp(g4_kind(w), kind) == 0; }

/* ---- adding widgets ---- */

static int ui_add(UiApp *a, const char *kind, GtkWidget *w) {
    GtkWidget *parent = ui_current(a);
    const char *pk = g_object_get_data(G_OBJECT(parent), "vesk-container");
    if (pk && strcmp(pk, "tabs") == 0) {
        /* A widget added straight into the notebook, without __vesk_ui_add_tab, becomes a page of
           its own. With a NULL label GTK gives it a default tab title. */
        g4.gtk_notebook_append_page(parent, w, NULL);
    } else if (pk && strcmp(pk, "grid") == 0) {
        /* Grid cells fill row by row from a running count kept on the grid. With 3 columns, the
           sixth widget has count 5 and lands in column 5 % 3 = 2 of row 5 / 3 = 1. */
        int columns = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(parent), "vesk-columns"));
        int count = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(parent), "vesk-count"));
        if (columns <= 0) columns = 1;
        g4.gtk_grid_attach(parent, w, count % columns, count / columns, 1, 1);
        g_object_set_data(G_OBJECT(parent), "vesk-count", GINT_TO_POINTER(count + 1));
    } else {
        g4.gtk_box_append(parent, w);
    }
    /* Registration comes after the widget has its parent. It ties the widget to its id, which
       g4_kind and the event handlers rely on to recognise it. */
    return ui_new_id(a, kind, w);
}

static GtkWidget *g4_box(int vertical) {
    GtkWidget *b = g4.gtk_box_new(vertical ? G4_VERTICAL : G4_HORIZONTAL, 6);
    /* The tag is a string literal stored without a destroy function, so nothing needs freeing.
       ui_add reads it when this box is the open container. */
    g_object_set_data(G_OBJECT(b), "vesk-container", (gpointer) "box");
    return b;
}

/* Handler for "notify::property" signals, which pass an extra GParamSpec between the object and
   the user data. The switch and the drop-down need this shape because they report changes through
   a property. */
static void on_notify(GObject *w, GParamSpec *spec, gpointer data) {
    (void)spec;
    (void)data;
    ui_emit((GtkWidget *)w, EV_CHANGE);
}
static void on_toggled(GtkWidget *w, gpointer data) {
    (void)data;
    /* Picking another radio button toggles two of them: the old one goes off and the new one goes
       on. Dropping the one that went off leaves a single change event, sent for the button that
       was chosen. */
    if (is(w, "radio") && !g4.gtk_check_button_get_active(w)) return;
    ui_emit(w, EV_CHANGE);
}

/* ---- the window ---- */

static gboolean on_close_request(GtkWidget *w, gpointer data) {
    (void)w;
    ((UiApp *)data)->closed = 1;
    return TRUE;
}

/* Gives one widget its own style sheet. The slot is the name of the object data that holds the
   provider, so a second call with the same slot replaces the first sheet, while different slots
   would add up. */
static void g4_style(GtkWidget *w, const char *css, const char *slot) {
    gpointer sc = g4.gtk_widget_get_style_context(w);
    gpointer old = g_object_get_data(G_OBJECT(w), slot);
    /* The old provider is taken off the style context before the slot is overwritten, because
       overwriting the slot drops the reference held there. Without this step old rules would stay
       in force beside the new ones. */
    if (old) g4.gtk_style_context_remove_provider(sc, old);
    gpointer p = g4.gtk_css_provider_new();
    g4.gtk_css_provider_load_from_data(p, css, -1);
    g4.gtk_style_context_add_provider(sc, p, G4_PRIORITY_APPLICATION);
    /* The style context holds its own reference to the provider. The one from gtk_css_provider_new
       passes to the slot and is released when the slot is replaced or the widget goes away. */
    g_object_set_data_full(G_OBJECT(w), slot, p, g_object_unref);
}

int64_t __vesk_ui_create(const char *title, int32_t width, int32_t height) {
    /* The order matters: gtk_init_check is itself a pointer that g4_open fills. It returns FALSE,
       without ending the process, when no display can be opened. */
    if (!g4_open() || !g4.gtk_init_check()) return 0;
    UiApp *a = vesk_xcalloc(1, sizeof *a);
    /* The zeroed struct would otherwise hold descriptor 0, which is standard input. -1 marks both
       ends as not open. */
    a->signal_pipe[0] = a->signal_pipe[1] = -1;
    a->window = g4.gtk_window_new();
    g4.gtk_window_set_title(a->window, title ? title : "");
    /* Zero or negative sizes fall back separately, so a width of 900 with a height of 0 opens at
       900 by 480. */
    g4.gtk_window_set_default_size(a->window, width > 0 ? width : 640, height > 0 ? height : 480);
    g_signal_connect(a->window, "close-request", G_CALLBACK(on_close_request), a);
    /* The outer box stacks the window's fixed parts: banner, status line, then content. The banner
       and the status label start hidden and take no space until they get text. The menu bar and
       status bars are later added to this same box, outside the content area. */
    a->outer = g4.gtk_box_new(G4_VERTICAL, 0);
    g4.gtk_window_set_child(a->window, a->outer);
    a->banner = g4.gtk_label_new("");
    g4.gtk_label_set_wrap(a->banner, TRUE);
    g4.gtk_widget_set_visible(a->banner, FALSE);
    /* It uses the slot that ui_restyle also uses, "vesk-css", so restyling a widget that has such
       a built-in sheet replaces that sheet as a whole. */
    g4_style(a->banner, "* { background-color: #7f1d1d; color: #ffffff; padding: 8px; font-family: monospace; }",
             "vesk-css");
    g4.gtk_box_append(a->outer, a->banner);
    a->status = g4.gtk_label_new("");
    g4.gtk_widget_set_visible(a->status, FALSE);
    g4.gtk_box_append(a->outer, a->status);
    /* Only this box is tagged as a container. ui_tree also starts its walk here. */
    a->content = g4_box(1);
    g4_style(a->content, "* { padding: 8px; }", "vesk-css");
    g4.gtk_box_append(a->outer, a->content);
    a->accels = g4.gtk_shortcut_controller_new();
    g4.gtk_widget_add_controller(a->window, a->accels); /* the window owns it */
    /* The group name "vesk" is the prefix in the "vesk.itemN" names that g4_menu_add builds, so
       the two must agree. The window takes its own reference to the group, and the one made here
       is kept under "vesk-actions" so that menu items can add actions later. */
    GSimpleActionGroup *actions = g_simple_action_group_new();
    g4.gtk_widget_insert_action_group(a->window, "vesk", actions);
    g_object_set_data_full(G_OBJECT(a->window), "vesk-actions", actions, g_object_unref);
    ui_watch_signals(a);
    ui_load_script(a);
    /* The handle is the address of the app, which ui_app turns back into a pointer. The window
       hasn't been presented at this point. */
    return (int64_t)(intptr_t)a;
}

static void ui_present(UiApp *a) { g4.gtk_window_present(a->window); }

static void ui_settle(void) {
    /* Runs the main loop without blocking until an iteration finds nothing to do. The limit of
       1000 keeps a source that is always ready, such as a running animation, from holding the
       caller here for ever. */
    for (int i = 0; i < 1000 && g_main_context_iteration(NULL, FALSE); ++i) {
    }
}

static void ui_show_banner(UiApp *a, const char *text) {
    g4.gtk_label_set_text(a->banner, text);
    g4.gtk_widget_set_visible(a->banner, TRUE);
}

static void ui_save_window(UiApp *a) {
    int w = 0, h = 0;
    /* In GTK 4 the default size follows the user's resizing, so it is the right value to store for
       the next start. A maximized window still reports the size it would return to. */
    g4.gtk_window_get_default_size(a->window, &w, &h);
    ui_store_window_size(a, w, h);
}

void __vesk_ui_destroy(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (!a) return;
    /* The teardown runs in a fixed order. The size is read while the window still exists, the
       sources stop before the widgets they serve go away, and the app is freed last because signal
       handlers hold plain pointers to it. */
    ui_save_window(a);
    ui_stop_sources(a);
    for (int i = 0; i < a->n_items; ++i) {
        UiItem *it = &a->items[i];
        /* Extra windows are toplevels of their own, and destroying the main window wouldn't
           destroy them. Items that are dead or have no widget are passed over. */
        if (it->alive && it->widget && strcmp(it->kind, "window") == 0) g4.gtk_window_destroy(it->widget);
    }
    g4.gtk_window_destroy(a->window);
    /* Lets the work queued by the destroyed windows run while the app struct still exists. */
    ui_settle();
    ui_free_app(a);
}

void __vesk_ui_set_title(int64_t handle, const char *title) {
    UiApp *a = ui_app(handle);
    if (a) g4.gtk_window_set_title(a->window, title ? title : "");
}

void __vesk_ui_set_label(int64_t handle, const char *text) {
    UiApp *a = ui_app(handle);
    if (!a) return;
    g4.gtk_label_set_text(a->status, text ? text : "");
    /* The status line is shown from the first call on. Passing an empty text clears the words but
       leaves the label visible. */
    g4.gtk_widget_set_visible(a->status, TRUE);
}

/* ---- containers ---- */

static int ui_begin(UiApp *a, const char *kind, GtkWidget *outer, GtkWidget *inner) {
    int id = ui_add(a, kind, outer);
    if (inner) ui_share_id(a, id, outer, inner);
    ui_push(a, id);
    return id;
}

int32_t __vesk_ui_begin_box(int64_t handle, int32_t vertical) {
    UiApp *a = ui_app(handle);
    return a ? ui_begin(a, "box", g4_box(vertical), NULL) : 0;
}

int32_t __vesk_ui_begin_row(int64_t handle) {
    UiApp *a = ui_app(handle);
    return a ? ui_begin(a, "row", g4_box(0), NULL) : 0;
}



void __vesk_ui_box_clear(int64_t handle, int32_t box) {
    /* Containers with a shared inner box keep their children there, so the clearing moves to
       "vesk-inner" when the widget has one. Emptying the outer widget itself would pull out its
       internal parts. */
    GtkWidget *w = ui_widget(ui_app(handle), box);
    GtkWidget *inner = w ? g_object_get_data(G_OBJECT(w), "vesk-inner") : NULL;
    if (inner) w = inner;
    if (!w) return;
    for (GtkWidget *c = g4.gtk_widget_get_first_child(w); c;) {
        /* The next sibling has to be fetched before the removal, because a child that has left the
           box no longer has siblings and may already be freed. */
        GtkWidget *next = g4.gtk_widget_get_next_sibling(c);
        g4.gtk_box_remove(w, c);
        c = next;
    }
}

int32_t __vesk_ui_begin_scroll(int64_t handle, int32_t height) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *sw = g4.gtk_scrolled_window_new();
    /* Without a positive height the scroll area has no minimum set here and takes what its parent
       gives it. */
    if (height > 0) g4.gtk_scrolled_window_set_min_content_height(sw, height);
    GtkWidget *inner = g4_box(1);
    g4.gtk_scrolled_window_set_child(sw, inner);
    return ui_begin(a, "scroll", sw, inner);
}

int32_t __vesk_ui_begin_grid(int64_t handle, int32_t columns) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *g = g4.gtk_grid_new();
    g_object_set_data(G_OBJECT(g), "vesk-container", (gpointer) "grid");
    /* The column count is kept on the grid for ui_add and is at least 1, so the remainder and
       division there are defined for zero or negative input. */
    g_object_set_data(G_OBJECT(g), "vesk-columns", GINT_TO_POINTER(columns > 0 ? columns : 1));
    return ui_begin(a, "grid", g, NULL);
}

int32_t __vesk_ui_begin_frame(int64_t handle, const char *title) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    /* A NULL title makes a frame without any label, whereas an empty string would still create a
       label widget. */
    GtkWidget *f = g4.gtk_frame_new(title && *title ? title : NULL);
    GtkWidget *inner = g4_box(1);
    g4.gtk_frame_set_child(f, inner);
    return ui_begin(a, "frame", f, inner);
}

int32_t __vesk_ui_begin_expander(int64_t handle, const char *title, int32_t open) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *e = g4.gtk_expander_new(title ? title : "");
    g4.gtk_expander_set_expanded(e, open != 0);
    GtkWidget *inner = g4_box(1);
    g4.gtk_expander_set_child(e, inner);
    return ui_begin(a, "expander", e, inner);
}

int32_t __vesk_ui_begin_tabs(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *nb = g4.gtk_notebook_new();
    g_object_set_data(G_OBJECT(nb), "vesk-container", (gpointer) "tabs");
    return ui_begin(a, "tabs", nb, NULL);
}

int32_t __vesk_ui_add_tab(int64_t handle, const char *title) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    /* A new tab ends the previous one by itself: open "tab" entries are popped until the notebook
       is on top again. A box or row still open inside the old tab stops the loop, the current
       container is then not the notebook, and the call returns 0 without adding a page. */
    while (a->n_stack > 0) {
        UiItem *top = ui_item(a, a->stack[a->n_stack - 1]);
        if (!top || strcmp(top->kind, "tab") != 0) break;
        ui_pop(a);
    }
    GtkWidget *nb = ui_current(a);
    if (!is(nb, "tabs")) return 0;
    GtkWidget *page = g4_box(1);
    /* The page is attached here and not through ui_add, because it needs a title label, which
       ui_add doesn't pass. It is then registered and pushed, so later widgets fill this page until
       the next tab begins or it is popped. */
    g4.gtk_notebook_append_page(nb, page, g4.gtk_label_new(title ? title : ""));
    int id = ui_new_id(a, "tab", page);
    ui_push(a, id);
    return id;
}


int32_t __vesk_ui_tabs_page(int64_t handle, int32_t id) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    /* Pages count from 0. -1 stands both for an id that isn't a notebook and for a notebook
       without pages, since GTK gives -1 for the latter. */
    return is(w, "tabs") ? g4.gtk_notebook_get_current_page(w) : -1;
}

void __vesk_ui_tabs_set_page(int64_t handle, int32_t id, int32_t page) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    /* GTK takes a negative page number as the last page and ignores one that is too large. */
    if (is(w, "tabs")) g4.gtk_notebook_set_current_page(w, page);
}

/* ---- text ---- */

static GtkWidget *g4_label(const char *text, int markup) {
    GtkWidget *l = g4.gtk_label_new(NULL);
    /* The markup is parsed once as a check before GTK sees it. Text that doesn't parse, such as "a
       < b", is shown literally instead of leaving an empty label and a warning.
       __vesk_ui_set_markup follows the same rule. */
    if (markup && text && pango_parse_markup(text, -1, 0, NULL, NULL, NULL, NULL)) {
        g4.gtk_label_set_markup(l, text);
    } else {
        g4.gtk_label_set_text(l, text ? text : "");
    }
    /* Left-aligned wrapping text is the default for every label made here, including list rows and
       status bars. */
    g4.gtk_label_set_xalign(l, 0.0f);
    g4.gtk_label_set_wrap(l, TRUE);
    return l;
}

static gboolean on_link(GtkWidget *w, const char *uri, gpointer data) {
    (void)data;
    UiApp *a = g_object_get_data(G_OBJECT(w), "vesk-app");
    if (!a) return TRUE;
    /* The target is copied into the app before the event is queued, so it is there when the
       program handles the click. Each click frees the copy from the click before, so only the
       latest link is kept. */
    free(a->link);
    a->link = vesk_xstrdup(uri ? uri : "");
    ui_emit(w, EV_CLICK);
    /* The link is opened outside the program only if ui_uri_launchable accepts it, and never while
       a test script is running, so scripted clicks give the event without starting a browser. */
    if (ui_uri_launchable(uri) && !a->script_on) g_app_info_launch_default_for_uri(uri, NULL, NULL);
    /* TRUE tells GTK that the link has been handled. FALSE would let its default handler open the
       link as well, going past the checks above. */
    return TRUE;
}

/* Link buttons emit "activate-link" without the URI, unlike labels, so it is read from the button
   here. The script hook calls this function as well, which gives real and scripted clicks the same
   path. */
static gboolean on_link_button(GtkWidget *b, gpointer data) { return on_link(b, g4.gtk_link_button_get_uri(b), data); }

int32_t __vesk_ui_add_label(int64_t handle, const char *text) {
    UiApp *a = ui_app(handle);
    return a ? ui_add(a, "label", g4_label(text, 0)) : 0;
}

int32_t __vesk_ui_add_markup(int64_t handle, const char *markup) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *l = g4_label(markup, 1);
    g_signal_connect(l, "activate-link", G_CALLBACK(on_link), NULL);
    return ui_add(a, "markup", l);
}

void __vesk_ui_set_markup(int64_t handle, int32_t id, const char *markup) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (!is(w, "markup") && !is(w, "label")) return;
    if (markup && pango_parse_markup(markup, -1, 0, NULL, NULL, NULL, NULL)) {
        g4.gtk_label_set_markup(w, markup);
    } else {
        g4.gtk_label_set_text(w, markup ? markup : "");
    }
}

int32_t __vesk_ui_add_link(int64_t handle, const char *uri, const char *label) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *b = g4.gtk_link_button_new_with_label(uri ? uri : "", label && *label ? label : uri);
    /* Without this the button would stretch over the full width of a vertical box. */
    g4.gtk_widget_set_halign(b, G4_ALIGN_START);
    g_signal_connect(b, "activate-link", G_CALLBACK(on_link_button), NULL);
    return ui_add(a, "link", b);
}

int32_t __vesk_ui_add_button(int64_t handle, const char *text) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *b = g4.gtk_button_new_with_label(text ? text : "");
    g_signal_connect(b, "clicked", G_CALLBACK(on_clicked), NULL);
    return ui_add(a, "button", b);
}

/* Shared by entries and search fields. Both signals are connected before the entry is registered,
   but nothing changes the text in between, so creating the field raises no event. */
static int g4_entry(UiApp *a, const char *placeholder, const char *kind) {
    GtkWidget *e = g4.gtk_entry_new();
    g4.gtk_entry_set_placeholder_text(e, placeholder ? placeholder : "");
    g_signal_connect(e, "changed", G_CALLBACK(on_changed), NULL);
    g_signal_connect(e, "activate", G_CALLBACK(on_activate), NULL);
    return ui_add(a, kind, e);
}

int32_t __vesk_ui_add_entry(int64_t handle, const char *text) {
    UiApp *a = ui_app(handle);
    return a ? g4_entry(a, text, "entry") : 0;
}

int32_t __vesk_ui_add_search(int64_t handle, const char *placeholder) {
    UiApp *a = ui_app(handle);
    /* Search fields are registered as "entry" too, so reading, setting text, password mode and the
       script's Return key work on them without a case of their own. */
    return a ? g4_entry(a, placeholder, "entry") : 0;
}

static void on_buffer_changed(gpointer buffer, gpointer view) {
    (void)buffer;
    ui_emit(view, EV_CHANGE);
}

int32_t __vesk_ui_add_text(int64_t handle, int32_t height) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *tv = g4.gtk_text_view_new();
    if (height > 0) g4.gtk_widget_set_size_request(tv, -1, height);
    /* The "changed" signal belongs to the buffer and not to the view. The view is passed as user
       data because it is the widget that carries the id the event needs. */
    g_signal_connect(g4.gtk_text_view_get_buffer(tv), "changed", G_CALLBACK(on_buffer_changed), tv);
    return ui_add(a, "text", tv);
}

void __vesk_ui_text_set_rows(int64_t handle, int32_t id, int32_t rows, int32_t max_rows) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    (void)max_rows;
    /* Counts 24 pixels for a row, so 3 rows ask for a minimum height of 72. Zero or negative
       counts are taken as one row, and -1 leaves the width unset. */
    if (is(w, "text")) g4.gtk_widget_set_size_request(w, -1, (rows > 0 ? rows : 1) * 24);
}

/* Reads the visible text of a widget by its kind and returns a fresh heap copy in each case, never
   NULL. Callers can free it or hand it on without knowing where it came from. Kinds without text
   give an empty string. */
static char *g4_text_of(GtkWidget *w) {
    if (!w) return vesk_xstrdup("");
    const char *k = g4_kind(w);
    if (strcmp(k, "entry") == 0) return vesk_xstrdup(g4.gtk_editable_get_text(w));
    if (strcmp(k, "label") == 0 || strcmp(k, "markup") == 0) return vesk_xstrdup(g4.gtk_label_get_text(w));
    if (strcmp(k, "text") == 0) {
        /* Iterators are plain structs of the toolkit: room enough for one. */
        _Alignas(16) unsigned char s[256], e[256];
        gpointer buf = g4.gtk_text_view_get_buffer(w);
        g4.gtk_text_buffer_get_bounds(buf, s, e);
        /* FALSE leaves out text that is hidden by tags. GTK allocates this string with its own
           allocator, so it is copied and then released with g_free, which keeps the result fit for
           free() like the others. */
        char *t = g4.gtk_text_buffer_get_text(buf, s, e, FALSE);
        char *out = vesk_xstrdup(t ? t : "");
        g_free(t);
        return out;
    }
    if (strcmp(k, "combo") == 0) {
        gpointer model = g_object_get_data(G_OBJECT(w), "vesk-strings");
        guint sel = g4.gtk_drop_down_get_selected(w);
        /* The "no selection" value is tested before the lookup, so an empty drop-down gives an
           empty text. */
        const char *t = sel == G4_INVALID_POSITION ? NULL : g4.gtk_string_list_get_string(model, sel);
        return vesk_xstrdup(t ? t : "");
    }
    if (strcmp(k, "button") == 0 || strcmp(k, "toggle") == 0 || strcmp(k, "link") == 0) {
        const char *t = g4.gtk_button_get_label(w);
        return vesk_xstrdup(t ? t : "");
    }
    if (strcmp(k, "checkbox") == 0 || strcmp(k, "radio") == 0) {
        /* The text is taken from the copy g4_check stored, because this file loads no call that
           reads a check button's label. */
        const char *t = g_object_get_data(G_OBJECT(w), "vesk-label");
        return vesk_xstrdup(t ? t : "");
    }
    if (strcmp(k, "statusbar") == 0) return vesk_xstrdup(g4.gtk_label_get_text(w));
    return vesk_xstrdup("");
}

void __vesk_ui_set_widget_text(int64_t handle, int32_t id, const char *text) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (!w) return;
    if (!text) text = "";
    const char *k = g4_kind(w);
    if (strcmp(k, "entry") == 0) {
        /* Setting an entry moves the cursor and raises "changed". Skipping equal text lets a
           program write its state back after each event without disturbing the typing or starting
           a loop of change events. The text area below does the same. */
        if (strcmp(g4.gtk_editable_get_text(w), text) != 0) g4.gtk_editable_set_text(w, text);
    } else if (strcmp(k, "label") == 0 || strcmp(k, "markup") == 0 || strcmp(k, "statusbar") == 0) {
        g4.gtk_label_set_text(w, text);
    } else if (strcmp(k, "text") == 0) {
        char *now = g4_text_of(w);
        if (strcmp(now, text) != 0) g4.gtk_text_buffer_set_text(g4.gtk_text_view_get_buffer(w), text, -1);
        free(now);
    } else if (strcmp(k, "button") == 0 || strcmp(k, "toggle") == 0) {
        /* Links can be read by g4_text_of but have no branch here, so their label stays as it was
           created. */
        g4.gtk_button_set_label(w, text);
    } else if (strcmp(k, "frame") == 0) {
        /* Frames and expanders keep their first title here. */
    }
}

char *__vesk_ui_get_entry(int64_t handle, int32_t id) { return vesk_kept_text(g4_text_of(ui_widget(ui_app(handle), id))); }

void __vesk_ui_set_password(int64_t handle, int32_t id, int32_t on) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (is(w, "entry")) g4.gtk_entry_set_visibility(w, on == 0);
}

void __vesk_ui_set_enter_submits(int64_t handle, int32_t id, int32_t on) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (is(w, "entry")) g4.gtk_entry_set_activates_default(w, on != 0);
}

static gboolean on_key(gpointer controller, guint keyval, guint keycode, guint state, gpointer data) {
    (void)controller, (void)keycode, (void)state;
    GtkWidget *w = data;
    UiApp *a = g_object_get_data(G_OBJECT(w), "vesk-app");
    if (!a) return FALSE;
    const char *name = g4.gdk_keyval_name(keyval);
    /* The key name is put in the app before the event is queued. A keyval without a name gives an
       empty string, and a name longer than the field is cut. */
    snprintf(a->key, sizeof a->key, "%s", name ? name : "");
    ui_emit(w, EV_KEY);
    /* FALSE lets the key go on to its normal effect, so watching an entry doesn't stop typing in
       it. */
    return FALSE;
}

void __vesk_ui_watch_keys(int64_t handle, int32_t id) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    /* The flag makes a second call do nothing. Two controllers on one widget would report each key
       press twice. ui_script_key also reads this flag, so scripts send key events only to watched
       widgets. */
    if (!w || g_object_get_data(G_OBJECT(w), "vesk-keys")) return;
    g_object_set_data(G_OBJECT(w), "vesk-keys", GINT_TO_POINTER(1));
    gpointer c = g4.gtk_event_controller_key_new();
    g_signal_connect(c, "key-pressed", G_CALLBACK(on_key), w);
    /* The widget takes over the controller, so there is no reference to drop here. */
    g4.gtk_widget_add_controller(w, c);
}

/* ---- choices and numbers ---- */

static GtkWidget *g4_check(const char *text, int active) {
    GtkWidget *c = g4.gtk_check_button_new_with_label(text ? text : "");
    g_object_set_data_full(G_OBJECT(c), "vesk-label", g_strdup(text ? text : ""), g_free);
    /* The state is set before "toggled" is connected, so a box that starts checked doesn't report
       a change nobody made. */
    g4.gtk_check_button_set_active(c, active != 0);
    g_signal_connect(c, "toggled", G_CALLBACK(on_toggled), NULL);
    return c;
}

int32_t __vesk_ui_add_checkbox(int64_t handle, const char *text, int32_t checked) {
    UiApp *a = ui_app(handle);
    return a ? ui_add(a, "checkbox", g4_check(text, checked)) : 0;
}

int32_t __vesk_ui_add_toggle(int64_t handle, const char *text, int32_t active) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *t = g4.gtk_toggle_button_new_with_label(text ? text : "");
    g4.gtk_toggle_button_set_active(t, active != 0);
    /* A toggle button needs no filter for radio groups, so the plain change handler is enough
       here, while check buttons go through on_toggled. */
    g_signal_connect(t, "toggled", G_CALLBACK(on_changed), NULL);
    return ui_add(a, "toggle", t);
}

int32_t __vesk_ui_add_switch(int64_t handle, int32_t active) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *s = g4.gtk_switch_new();
    g4.gtk_switch_set_active(s, active != 0);
    g4.gtk_widget_set_halign(s, G4_ALIGN_START);
    /* Connected after the initial state is set, so only later changes give an event. The property
       form is used because it fires for changes by mouse, by keyboard and by program alike. */
    g_signal_connect(s, "notify::active", G_CALLBACK(on_notify), NULL);
    return ui_add(a, "switch", s);
}


int32_t __vesk_ui_add_radio(int64_t handle, const char *text, int32_t active) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    /* a->radio_group holds the id of the group's first button. If that id doesn't lead to a radio,
       this button stands alone and its id becomes the new group leader below. */
    GtkWidget *first = ui_widget(a, a->radio_group);
    GtkWidget *r = g4_check(text, active);
    if (is(first, "radio")) g4.gtk_check_button_set_group(r, first);
    int id = ui_add(a, "radio", r);
    /* Only the leader is stored, and each later button joins through it. With buttons 4, 5 and 6,
       both 5 and 6 are linked to 4, which puts all three in one group. */
    if (!is(first, "radio")) a->radio_group = id;
    return id;
}

/* One reading of on and off for check boxes, radios, toggles, switches and expanders. The result
   is exactly 0 or 1, because ui_set_on compares it with a 0 or 1 value. Other kinds and NULL count
   as off. */
static int ui_is_on(GtkWidget *w) {
    const char *k = w ? g4_kind(w) : "";
    if (strcmp(k, "checkbox") == 0 || strcmp(k, "radio") == 0) return g4.gtk_check_button_get_active(w) ? 1 : 0;
    if (strcmp(k, "toggle") == 0) return g4.gtk_toggle_button_get_active(w) ? 1 : 0;
    if (strcmp(k, "switch") == 0) return g4.gtk_switch_get_active(w) ? 1 : 0;
    if (strcmp(k, "expander") == 0) return g4.gtk_expander_get_expanded(w) ? 1 : 0;
    return 0;
}

static void ui_set_on(GtkWidget *w, int on) {
    const char *k = w ? g4_kind(w) : "";
    /* Leaves early when the state already fits, so setting a value twice raises no second signal.
       For kinds that have no on state, a request for "on" gets past this line but matches none of
       the cases below. */
    if (ui_is_on(w) == (on != 0)) return;
    if (strcmp(k, "checkbox") == 0 || strcmp(k, "radio") == 0) g4.gtk_check_button_set_active(w, on != 0);
    if (strcmp(k, "toggle") == 0) g4.gtk_toggle_button_set_active(w, on != 0);
    if (strcmp(k, "switch") == 0) g4.gtk_switch_set_active(w, on != 0);
    if (strcmp(k, "expander") == 0) g4.gtk_expander_set_expanded(w, on != 0);
}


int32_t __vesk_ui_add_slider(int64_t handle, int32_t min, int32_t max, int32_t value) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    /* GTK needs an upper bound above the lower one. A range of 5 to 5 becomes 5 to 6, so a widget
       is still made. */
    if (max <= min) max = min + 1;
    GtkWidget *s = g4.gtk_scale_new_with_range(G4_HORIZONTAL, min, max, 1);
    /* The value is clamped by GTK to the range, and it is set before the signal is connected, so
       the start value gives no event. */
    g4.gtk_range_set_value(s, value);
    g_signal_connect(s, "value-changed", G_CALLBACK(on_changed), NULL);
    return ui_add(a, "slider", s);
}

int32_t __vesk_ui_add_spin(int64_t handle, int32_t min, int32_t max, int32_t value) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    /* The same repair of an empty range as for the slider. */
    if (max <= min) max = min + 1;
    GtkWidget *s = g4.gtk_spin_button_new_with_range(min, max, 1);
    g4.gtk_spin_button_set_value(s, value);
    g_signal_connect(s, "value-changed", G_CALLBACK(on_changed), NULL);
    return ui_add(a, "spin", s);
}

int32_t __vesk_ui_add_progress(int64_t handle) {
    UiApp *a = ui_app(handle);
    return a ? ui_add(a, "progress", g4.gtk_progress_bar_new()) : 0;
}

int32_t __vesk_ui_add_level(int64_t handle) {
    UiApp *a = ui_app(handle);
    /* A level meter is drawn as a progress bar and registered as one, so __vesk_ui_set_progress
       and __vesk_ui_get_value work on both. */
    return a ? ui_add(a, "progress", g4.gtk_progress_bar_new()) : 0;
}

/* A percentage, as in GTK 3. */
void __vesk_ui_set_progress(int64_t handle, int32_t id, int32_t percent) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    /* GTK wants a fraction between 0 and 1. 42 becomes 0.42, -5 becomes 0 and 150 becomes 1.
       Dividing by 100.0 and not 100 keeps the division from being done in integers. */
    double f = percent < 0 ? 0 : percent > 100 ? 1 : percent / 100.0;
    if (is(w, "progress")) g4.gtk_progress_bar_set_fraction(w, f);
}

int32_t __vesk_ui_get_value(int64_t handle, int32_t id) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (is(w, "spin")) return g4.gtk_spin_button_get_value_as_int(w);
    if (is(w, "slider")) return (int32_t)g4.gtk_range_get_value(w);
    /* The added 0.5 rounds instead of cutting. 29 percent is stored as 0.29, and 0.29 * 100 is
       slightly below 29 in binary floating point, so a bare cast would give back 28. */
    if (is(w, "progress")) return (int32_t)(g4.gtk_progress_bar_get_fraction(w) * 100 + 0.5);
    /* Any other widget answers with its on state, so one call reads numbers as well as check boxes
       and switches. */
    return ui_is_on(w);
}

void __vesk_ui_set_value(int64_t handle, int32_t id, int32_t value) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (is(w, "spin")) {
        g4.gtk_spin_button_set_value(w, value);
    } else if (is(w, "slider")) {
        g4.gtk_range_set_value(w, value);
    } else {
        /* The fallback checks the kind itself, so a widget that isn't a progress bar is left
           alone. Check boxes can be read through __vesk_ui_get_value but aren't changed here. */
        __vesk_ui_set_progress(handle, id, value);
    }
}

/* ---- lists (list boxes of label rows), virtual lists, combos ---- */

static void on_row_selected(GtkWidget *box, GtkWidget *row, gpointer data) {
    (void)row;
    /* The signal comes from the list box, which has no id. The scrolled window around it, passed
       as data, is the registered widget and gets the event. The quiet flag marks selection changes
       made by this file, which the program shouldn't hear about as if the user had made them. */
    if (!g_object_get_data(G_OBJECT(box), "vesk-quiet")) ui_emit(data, EV_CHANGE);
}

static void on_row_activated(GtkWidget *box, GtkWidget *row, gpointer data) {
    (void)box, (void)row;
    ui_emit(data, EV_ACTIVATE);
}

static void on_edge(GtkWidget *sw, int pos, gpointer data) {
    (void)data;
    UiApp *a = g_object_get_data(G_OBJECT(sw), "vesk-app");
    if (!a) return;
    /* The numbers are GTK's positions, where 2 is top and 3 is bottom. Reaching the left or right
       edge stores an empty string, and the scroll event is still sent. */
    snprintf(a->edge, sizeof a->edge, "%s", pos == 2 ? "top" : pos == 3 ? "bottom" : "");
    ui_emit(sw, EV_SCROLL);
}

/* Builds both plain lists and list views: a list box inside a scrolled window. The window carries
   the id and the list box hangs on it as "vesk-rows", which g4_rows uses to get from an id to the
   rows. */
static int g4_rows_widget(UiApp *a, const char *kind, int32_t height) {
    GtkWidget *sw = g4.gtk_scrolled_window_new();
    g4.gtk_scrolled_window_set_min_content_height(sw, height > 0 ? height : 160);
    GtkWidget *lb = g4.gtk_list_box_new();
    g4.gtk_scrolled_window_set_child(sw, lb);
    int id = ui_add(a, kind, sw);
    g_object_set_data(G_OBJECT(sw), "vesk-rows", lb);
    /* Selection and activation are sent on in the name of the scrolled window, so that window is
       the user data. "edge-reached" comes from the window itself and needs none. */
    g_signal_connect(lb, "row-selected", G_CALLBACK(on_row_selected), sw);
    g_signal_connect(lb, "row-activated", G_CALLBACK(on_row_activated), sw);
    g_signal_connect(sw, "edge-reached", G_CALLBACK(on_edge), NULL);
    return id;
}

static GtkWidget *g4_rows(UiApp *a, int32_t id) {
    GtkWidget *w = ui_widget(a, id);
    /* Widgets that aren't lists have no "vesk-rows" data, so they give NULL like an unknown id.
       The g4_rows_ functions accept NULL and then do nothing or report no selection. */
    return w ? g_object_get_data(G_OBJECT(w), "vesk-rows") : NULL;
}

static void g4_rows_add(GtkWidget *lb, const char *text, int markup) {
    /* GTK wraps the label in a row widget of its own. The functions that read rows therefore step
       from the row to its child to reach the text. */
    if (lb) g4.gtk_list_box_append(lb, g4_label(text, markup));
}

static void g4_rows_clear(GtkWidget *lb) {
    if (!lb) return;
    /* Removing the selected row changes the selection and would raise "row-selected". The flag
       holds the event back, and it is cleared after the loop so the user's next choice is
       reported. */
    g_object_set_data(G_OBJECT(lb), "vesk-quiet", GINT_TO_POINTER(1));
    for (GtkWidget *c = g4.gtk_widget_get_first_child(lb); c;) {
        GtkWidget *next = g4.gtk_widget_get_next_sibling(c);
        g4.gtk_list_box_remove(lb, c);
        c = next;
    }
    g_object_set_data(G_OBJECT(lb), "vesk-quiet", NULL);
}

static int g4_rows_selected(GtkWidget *lb) {
    GtkWidget *row = lb ? g4.gtk_list_box_get_selected_row(lb) : NULL;
    return row ? g4.gtk_list_box_row_get_index(row) : -1;
}

static char *g4_rows_selected_text(GtkWidget *lb) {
    GtkWidget *row = lb ? g4.gtk_list_box_get_selected_row(lb) : NULL;
    GtkWidget *l = row ? g4.gtk_list_box_row_get_child(row) : NULL;
    /* The text comes from the label as plain text, so a list view row made from markup gives its
       words without the tags. With no selected row the result is an empty string. */
    return vesk_xstrdup(l ? g4.gtk_label_get_text(l) : "");
}

static void g4_rows_select(GtkWidget *lb, int index) {
    if (!lb) return;
    /* A negative index never reaches GTK, and an index past the end finds no row. Both clear the
       selection. */
    GtkWidget *row = index >= 0 ? g4.gtk_list_box_get_row_at_index(lb, index) : NULL;
    /* Selecting from the program is kept quiet, so setting a selection inside a change handler
       doesn't call for another change event. */
    g_object_set_data(G_OBJECT(lb), "vesk-quiet", GINT_TO_POINTER(1));
    if (row) {
        g4.gtk_list_box_select_row(lb, row);
    } else {
        g4.gtk_list_box_unselect_all(lb);
    }
    g_object_set_data(G_OBJECT(lb), "vesk-quiet", NULL);
}

int32_t __vesk_ui_add_list(int64_t handle, int32_t height) {
    UiApp *a = ui_app(handle);
    return a ? g4_rows_widget(a, "list", height) : 0;
}
void __vesk_ui_list_add(int64_t handle, int32_t id, const char *text) { g4_rows_add(g4_rows(ui_app(handle), id), text, 0); }
void __vesk_ui_list_clear(int64_t handle, int32_t id) { g4_rows_clear(g4_rows(ui_app(handle), id)); }
int32_t __vesk_ui_list_selected(int64_t handle, int32_t id) { return g4_rows_selected(g4_rows(ui_app(handle), id)); }
char *__vesk_ui_list_selected_text(int64_t handle, int32_t id) {
    return vesk_kept_text(g4_rows_selected_text(g4_rows(ui_app(handle), id)));
}
void __vesk_ui_list_set_selected(int64_t handle, int32_t id, int32_t index) {
    g4_rows_select(g4_rows(ui_app(handle), id), index);
}

int32_t __vesk_ui_add_listview(int64_t handle, int32_t height) {
    UiApp *a = ui_app(handle);
    return a ? g4_rows_widget(a, "listview", height) : 0;
}
void __vesk_ui_listview_add(int64_t handle, int32_t id, const char *markup) {
    /* The only difference from a plain list is the markup flag: list views parse each row as
       markup and show it literally if it doesn't parse. */
    g4_rows_add(g4_rows(ui_app(handle), id), markup, 1);
}
void __vesk_ui_listview_clear(int64_t handle, int32_t id) { g4_rows_clear(g4_rows(ui_app(handle), id)); }
int32_t __vesk_ui_listview_count(int64_t handle, int32_t id) {
    GtkWidget *lb = g4_rows(ui_app(handle), id);
    int n = 0;
    /* GTK has no call for the number of rows in a list box, so they are counted. The cost grows
       with the length of the list. */
    for (GtkWidget *c = lb ? g4.gtk_widget_get_first_child(lb) : NULL; c; c = g4.gtk_widget_get_next_sibling(c)) ++n;
    return n;
}
int32_t __vesk_ui_listview_selected(int64_t handle, int32_t id) { return g4_rows_selected(g4_rows(ui_app(handle), id)); }
void __vesk_ui_listview_set_selected(int64_t handle, int32_t id, int32_t index) {
    g4_rows_select(g4_rows(ui_app(handle), id), index);
}
char *__vesk_ui_listview_selected_text(int64_t handle, int32_t id) {
    return vesk_kept_text(g4_rows_selected_text(g4_rows(ui_app(handle), id)));
}

int32_t __vesk_ui_add_combo(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    gpointer model = g4.gtk_string_list_new(NULL);
    /* The model needs two owners because gtk_drop_down_new takes over the reference it is given.
       Without the extra one, the release tied to "vesk-strings" would drop a reference the
       drop-down still counts on. */
    g_object_ref(model); /* the drop-down takes one reference, the widget's data the other */
    GtkWidget *d = g4.gtk_drop_down_new(model, NULL);
    g_object_set_data_full(G_OBJECT(d), "vesk-strings", model, g_object_unref);
    g_signal_connect(d, "notify::selected", G_CALLBACK(on_notify), NULL);
    return ui_add(a, "combo", d);
}

void __vesk_ui_combo_add(int64_t handle, int32_t id, const char *text) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (is(w, "combo")) g4.gtk_string_list_append(g_object_get_data(G_OBJECT(w), "vesk-strings"), text ? text : "");
}

void __vesk_ui_combo_clear(int64_t handle, int32_t id) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (!is(w, "combo")) return;
    gpointer model = g_object_get_data(G_OBJECT(w), "vesk-strings");
    /* Replaces all strings, from position 0 for the full count, with nothing. The model object
       stays the same, so the pointer under "vesk-strings" and the drop-down stay in step. */
    g4.gtk_string_list_splice(model, 0, g_list_model_get_n_items(G_LIST_MODEL(model)), NULL);
}

int32_t __vesk_ui_combo_selected(int64_t handle, int32_t id) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    guint sel = is(w, "combo") ? g4.gtk_drop_down_get_selected(w) : G4_INVALID_POSITION;
    /* The marker is turned into -1 before the cast, which gives combos the same "nothing selected"
       answer as lists. */
    return sel == G4_INVALID_POSITION ? -1 : (int32_t)sel;
}

void __vesk_ui_combo_set_selected(int64_t handle, int32_t id, int32_t index) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    /* Negative indexes clear the selection. There is no quiet flag as in the lists: a selection
       that really changes notifies on_notify and so gives a change event. */
    if (is(w, "combo")) g4.gtk_drop_down_set_selected(w, index < 0 ? G4_INVALID_POSITION : (guint)index);
}

char *__vesk_ui_combo_selected_text(int64_t handle, int32_t id) { return vesk_kept_text(g4_text_of(ui_widget(ui_app(handle), id))); }

/* ---- small widgets, images ---- */

int32_t __vesk_ui_add_separator(int64_t handle) {
    UiApp *a = ui_app(handle);
    return a ? ui_add(a, "separator", g4.gtk_separator_new(G4_HORIZONTAL)) : 0;
}

int32_t __vesk_ui_add_spinner(int64_t handle) {
    UiApp *a = ui_app(handle);
    return a ? ui_add(a, "spinner", g4.gtk_spinner_new()) : 0;
}

void __vesk_ui_spinner_start(int64_t handle, int32_t id) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (is(w, "spinner")) g4.gtk_spinner_start(w);
}

void __vesk_ui_spinner_stop(int64_t handle, int32_t id) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (is(w, "spinner")) g4.gtk_spinner_stop(w);
}

/* A line at the bottom of the window. */
int32_t __vesk_ui_add_statusbar(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *l = g4_label("", 0);
    /* A status bar is attached to the outer box and not to the open container, so it sits below
       the content wherever it is created. It therefore goes straight to ui_new_id and skips
       ui_add. */
    g4.gtk_box_append(a->outer, l);
    return ui_new_id(a, "statusbar", l);
}

void __vesk_ui_statusbar_push(int64_t handle, int32_t id, const char *text) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (is(w, "statusbar")) g4.gtk_label_set_text(w, text ? text : "");
}

int32_t __vesk_ui_add_icon(int64_t handle, const char *name, int32_t size) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *img = g4.gtk_image_new_from_icon_name(name ? name : "");
    /* Without a positive size the icon keeps the size the theme gives it. */
    if (size > 0) g4.gtk_image_set_pixel_size(img, size);
    return ui_add(a, "icon", img);
}

void __vesk_ui_button_set_icon(int64_t handle, int32_t id, const char *name, int32_t size) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    (void)size;
    /* The icon takes the place of the button's text, since a GTK 4 button shows either a label or
       an icon through these calls. */
    if (is(w, "button")) g4.gtk_button_set_icon_name(w, name ? name : "");
}

/* Takes over one reference to the pixbuf and releases it once the image has been set. NULL means
   that loading failed, and the theme's "image-missing" icon is shown so that the gap can be seen. */
static void g4_image_pixbuf(GtkWidget *img, GdkPixbuf *pb) {
    if (pb) {
        g4.gtk_image_set_from_pixbuf(img, pb);
        g_object_unref(pb);
    } else {
        g4.gtk_image_set_from_icon_name(img, "image-missing");
    }
}

static void g4_image_file(GtkWidget *img, const char *path, int w, int h) {
    /* A side that isn't positive is passed as -1, which GdkPixbuf reads as free, and the picture
       keeps its proportions. Width 120 with height 0 scales to 120 wide and a matching height.
       With neither side given the file loads at its own size. */
    GdkPixbuf *pb = (w > 0 || h > 0) ? gdk_pixbuf_new_from_file_at_size(path, w > 0 ? w : -1, h > 0 ? h : -1, NULL)
                                     : gdk_pixbuf_new_from_file(path, NULL);
    g4_image_pixbuf(img, pb);
}

static void g4_image_bytes(GtkWidget *img, const unsigned char *bytes, int w, int h) {
    /* The byte count is taken from the array through vesk_array_count, so the pointer must be one
       of the runtime's arrays and not any block of memory. NULL counts as empty. */
    size_t n = bytes ? (size_t)vesk_array_count(bytes) : 0;
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new();
    /* The loader is told both sides and scales to exactly those, without keeping proportions. If
       only one side is given, the picture keeps its own size. */
    if (w > 0 && h > 0) gdk_pixbuf_loader_set_size(loader, w, h);
    gboolean ok = n > 0 && gdk_pixbuf_loader_write(loader, bytes, n, NULL);
    /* The close call stands first in the condition so that it runs even when writing failed. A
       loader must be closed before it is released, and closing also reports data that ended too
       early. */
    ok = gdk_pixbuf_loader_close(loader, NULL) && ok;
    GdkPixbuf *pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : NULL;
    /* The loader owns the pixbuf it returns, while g4_image_pixbuf releases the one it gets. The
       extra reference balances that, and it lets the picture outlive the loader freed on the next
       line. */
    g4_image_pixbuf(img, pb ? g_object_ref(pb) : NULL);
    g_object_unref(loader);
}

int32_t __vesk_ui_add_image(int64_t handle, const char *path, int32_t width, int32_t height) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *img = g4.gtk_image_new();
    /* An empty path makes a blank image that can be filled later by id, whereas a path that can't
       be loaded shows the missing-image icon. */
    if (path && *path) g4_image_file(img, path, width, height);
    return ui_add(a, "image", img);
}

void __vesk_ui_set_image_file(int64_t handle, int32_t id, const char *path, int32_t width, int32_t height) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (is(w, "image") && path) g4_image_file(w, path, width, height);
}

int32_t __vesk_ui_add_image_bytes(int64_t handle, const unsigned char *bytes, int32_t width, int32_t height) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *img = g4.gtk_image_new();
    g4_image_bytes(img, bytes, width, height);
    return ui_add(a, "image", img);
}

void __vesk_ui_set_image_bytes(int64_t handle, int32_t id, const unsigned char *bytes, int32_t width, int32_t height) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (is(w, "image")) g4_image_bytes(w, bytes, width, height);
}

/* ---- look ---- */

static void ui_restyle(GtkWidget *w) {
    /* Rebuilds the widget's whole sheet from its stored class list. As g4_style replaces the slot,
       classes that were dropped from the list lose their effect, and an empty list gives a sheet
       made from no classes. */
    const char *classes = g_object_get_data(G_OBJECT(w), "vesk-classes");
    char *css = __vesk_ui_tw_css("*", classes ? classes : "");
    g4_style(w, css, "vesk-css");
    free(css);
    /* Only boxes and rows are turned, because the orientation call needs a widget of that sort.
       Without a direction in the classes the current one stays, even if an earlier class list had
       set it. */
    int kind = classes && (is(w, "box") || is(w, "row")) ? __vesk_ui_tw_kind(classes) : 0;
    if (kind) g4.gtk_orientable_set_orientation(w, kind == 1 ? G4_VERTICAL : G4_HORIZONTAL);
}



void __vesk_ui_load_css(int64_t handle, const char *css) {
    UiApp *a = ui_app(handle);
    if (!a || !css) return;
    gpointer p = g4.gtk_css_provider_new();
    g4.gtk_css_provider_load_from_data(p, css, -1);
    /* The sheet applies to every widget on the display. Each call adds another provider and none
       is taken away, so the rules of earlier sheets stay in force. */
    g4.gtk_style_context_add_provider_for_display(g4.gdk_display_get_default(), p, G4_PRIORITY_APPLICATION);
    /* The display keeps its own reference, so the local one can go. */
    g_object_unref(p);
}

static void ui_apply_theme(UiApp *a) {
    gpointer s = g4.gtk_settings_get_default();
    /* The dark preference is written only when the program asks for light or dark. For
       THEME_SYSTEM the setting is left untouched. */
    if (s && a->theme != THEME_SYSTEM) g_object_set(s, "gtk-application-prefer-dark-theme", a->theme == THEME_DARK, NULL);
    /* One provider is made on the first call and reused, so changing the theme again replaces its
       rules and doesn't pile up sheets. Its priority is one below the other sheets, so the
       program's CSS and widget classes win over the general font size. */
    if (!a->theme_css) {
        a->theme_css = g4.gtk_css_provider_new();
        g4.gtk_style_context_add_provider_for_display(g4.gdk_display_get_default(), a->theme_css,
                                                      G4_PRIORITY_APPLICATION - 1);
    }
    /* The empty text is loaded too when no font size is set, and that removes a size set by an
       earlier call. */
    char css[96] = "";
    if (a->font_size > 0) snprintf(css, sizeof css, "* { font-size: %dpt; }", a->font_size);
    g4.gtk_css_provider_load_from_data(a->theme_css, css, -1);
}



void __vesk_ui_set_enabled(int64_t handle, int32_t id, int32_t on) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (w) g4.gtk_widget_set_sensitive(w, on != 0);
}

void __vesk_ui_set_visible(int64_t handle, int32_t id, int32_t on) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (w) g4.gtk_widget_set_visible(w, on != 0);
}

int32_t __vesk_ui_get_visible(int64_t handle, int32_t id) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    return w && g4.gtk_widget_get_visible(w) ? 1 : 0;
}

void __vesk_ui_set_tooltip(int64_t handle, int32_t id, const char *text) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    /* NULL removes the tooltip, while an empty string isn't passed on as a text of its own. */
    if (w) g4.gtk_widget_set_tooltip_text(w, text && *text ? text : NULL);
}

void __vesk_ui_set_focus(int64_t handle, int32_t id) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    /* For lists the focus goes to the list box inside, which handles the arrow keys. The scrolled
       window around it is only the holder of the id. */
    GtkWidget *rows = w ? g_object_get_data(G_OBJECT(w), "vesk-rows") : NULL;
    if (w) g4.gtk_widget_grab_focus(rows ? rows : w);
}

void __vesk_ui_set_default(int64_t handle, int32_t id) {
    (void)handle, (void)id; /* GTK 4 windows pick their default widget themselves */
}

/* ---- menus (a menu bar over actions), context menus, header bar ---- */

static void on_action(GSimpleAction *action, GVariant *param, gpointer data) {
    (void)param;
    UiApp *a = data;
    /* The action carries the id of its menu item, which has no widget that ui_emit could use. The
       event is therefore queued by id, and only if the item is still in the table. */
    int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(action), "vesk-id"));
    if (ui_item(a, id)) ui_push_event(a, id, EV_CLICK);
}

int32_t __vesk_ui_menu_new(int64_t handle, const char *label) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    /* The menu bar is created with the first menu and found again through the window's data. Later
       menus are added to the same model, and the bar on screen follows the model. */
    GMenu *bar = g_object_get_data(G_OBJECT(a->window), "vesk-menubar");
    if (!bar) {
        bar = g_menu_new();
        g_object_set_data_full(G_OBJECT(a->window), "vesk-menubar", bar, g_object_unref);
        a->menubar = g4.gtk_popover_menu_bar_new_from_model(bar);
        g4.gtk_box_append(a->outer, a->menubar);
        /* The bar goes first: move the rest after it. */
        for (GtkWidget *w = g4.gtk_widget_get_first_child(a->outer); w && w != a->menubar;) {
            /* GTK boxes are only appended to here, so the bar is brought to the top by moving what
               stood before it to the end. Banner, status, content, bar becomes bar, banner,
               status, content. The order among the moved parts is kept, and the loop ends when it
               meets the bar. */
            GtkWidget *next = g4.gtk_widget_get_next_sibling(w);
            /* Removal drops the box's reference, which may be the last one. This extra reference
               keeps the widget alive until the append has taken its own. */
            g_object_ref(w);
            g4.gtk_box_remove(a->outer, w);
            g4.gtk_box_append(a->outer, w);
            g_object_unref(w);
            w = next;
        }
    }
    GMenu *menu = g_menu_new();
    g_menu_append_submenu(bar, label ? label : "", G_MENU_MODEL(menu));
    /* Menus get an id but no widget, so calls that look for a widget find nothing behind it. Ids
       start at 1, which is why the item sits at index id - 1. */
    int id = ui_new_id(a, "menu", NULL);
    a->items[id - 1].store = G_OBJECT(menu); /* the item owns its menu */
    a->items[id - 1].name = NULL;
    return id;
}

/* Links three things for one entry: an action that does the work, a line in the menu model that
   names the action, and an optional shortcut that triggers the same action. Menu clicks, keys and
   scripted clicks all end in on_action this way. */
static int g4_menu_add(UiApp *a, int32_t menu, const char *label, const char *accel) {
    UiItem *m = ui_item(a, menu);
    if (!m || strcmp(m->kind, "menu") != 0 || !m->store) return 0;
    int id = ui_new_id(a, "menu_item", NULL);
    char action_name[32];
    /* The id makes the name unique. Item 7 gives "item7" inside the group and "vesk.item7" in the
       menu and the shortcut. */
    snprintf(action_name, sizeof action_name, "item%d", id);
    GSimpleAction *action = g_simple_action_new(action_name, NULL);
    g_object_set_data(G_OBJECT(action), "vesk-id", GINT_TO_POINTER(id));
    /* The menu model isn't read back for the text, so a copy is kept on the action. ui_tree prints
       it from there. */
    g_object_set_data_full(G_OBJECT(action), "vesk-label", g_strdup(label ? label : ""), g_free);
    g_signal_connect(action, "activate", G_CALLBACK(on_action), a);
    g_action_map_add_action(G_ACTION_MAP(g_object_get_data(G_OBJECT(a->window), "vesk-actions")), G_ACTION(action));
    char detailed[40];
    snprintf(detailed, sizeof detailed, "vesk.%s", action_name);
    g_menu_append(G_MENU(m->store), label ? label : "", detailed);
    if (accel && *accel) {
        gpointer trigger = g4.gtk_shortcut_trigger_parse_string(accel);
        /* A shortcut text that GTK can't parse gives NULL. The menu item is then made all the
           same, just without a key. */
        if (trigger) {
            g4.gtk_shortcut_controller_add_shortcut(a->accels,
                                                    g4.gtk_shortcut_new(trigger, g4.gtk_named_action_new(detailed)));
        }
    }
    a->items[id - 1].store = G_OBJECT(action);
    return id;
}

int32_t __vesk_ui_menu_item(int64_t handle, int32_t menu, const char *label) {
    UiApp *a = ui_app(handle);
    return a ? g4_menu_add(a, menu, label, NULL) : 0;
}

int32_t __vesk_ui_menu_item_accel(int64_t handle, int32_t menu, const char *label, const char *accel) {
    UiApp *a = ui_app(handle);
    return a ? g4_menu_add(a, menu, label, accel) : 0;
}

void __vesk_ui_menu_separator(int64_t handle, int32_t menu) {
    (void)handle, (void)menu; /* sections would split the menu model; the items stay together */
}

void __vesk_ui_set_accel(int64_t handle, int32_t id, const char *accel) { (void)handle, (void)id, (void)accel; }

static void on_context_choice(GtkWidget *button, gpointer data) {
    GtkWidget *owner = data;
    UiApp *a = g_object_get_data(G_OBJECT(owner), "vesk-app");
    if (!a) return;
    /* The position of the chosen entry is stored before the event is queued, so the program can
       read it when it handles EV_MENU. The event belongs to the widget that owns the menu and not
       to the button in the popover. */
    a->menu_choice = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "vesk-index"));
    GtkWidget *pop = g_object_get_data(G_OBJECT(owner), "vesk-context");
    if (pop) g4.gtk_popover_popdown(pop);
    ui_emit(owner, EV_MENU);
}

static void on_context_press(gpointer gesture, int n, double x, double y, gpointer data) {
    (void)gesture, (void)n, (void)x, (void)y;
    /* The popover is looked up at each press and not bound to the gesture, so the gesture made for
       the first menu also opens a menu that was set later. */
    GtkWidget *pop = g_object_get_data(G_OBJECT(data), "vesk-context");
    if (pop) g4.gtk_popover_popup(pop);
}

void __vesk_ui_context_menu(int64_t handle, int32_t id, const char *items) {
    GtkWidget *w = ui_widget(ui_app(handle), id);
    if (!w || !items) return;
    GtkWidget *old = g_object_get_data(G_OBJECT(w), "vesk-context");
    /* A popover is attached to its widget by hand in GTK 4, so the old one has to be detached the
       same way before a new one takes its place. */
    if (old) g4.gtk_widget_unparent(old);
    GtkWidget *pop = g4.gtk_popover_new();
    GtkWidget *box = g4.gtk_box_new(G4_VERTICAL, 2);
    /* Labels are separated by "|" and their position is the choice number. "Copy|Paste" gives Copy
       0 and Paste 1. An empty part still makes a button and takes up a number. */
    gchar **labels = g_strsplit(items, "|", -1);
    for (int i = 0; labels[i]; ++i) {
        GtkWidget *b = g4.gtk_button_new_with_label(labels[i]);
        g_object_set_data(G_OBJECT(b), "vesk-index", GINT_TO_POINTER(i));
        g_signal_connect(b, "clicked", G_CALLBACK(on_context_choice), w);
        g4.gtk_box_append(box, b);
    }
    g_strfreev(labels);
    g4.gtk_popover_set_child(pop, box);
    g4.gtk_widget_set_parent(pop, w);
    g_object_set_data(G_OBJECT(w), "vesk-context", pop);
    /* The click gesture is added only with the first menu. Adding one on each call would open the
       popover several times for a single press. Button 3 is the secondary mouse button. */
    if (!old) {
        gpointer click = g4.gtk_gesture_click_new();
        g4.gtk_gesture_single_set_button(click, 3);
        g_signal_connect(click, "pressed", G_CALLBACK(on_context_press), w);
        g4.gtk_widget_add_controller(w, click);
    }
}

void __vesk_ui_use_headerbar(int64_t handle, const char *title, const char *subtitle) {
    UiApp *a = ui_app(handle);
    (void)subtitle; /* GTK 4 header bars show the window title alone */
    /* A window gets one header bar. Later calls return here, so they don't change the title
       either. */
    if (!a || a->header) return;
    a->header = g4.gtk_header_bar_new();
    g4.gtk_window_set_titlebar(a->window, a->header);
    if (title && *title) g4.gtk_window_set_title(a->window, title);
}

int32_t __vesk_ui_header_button(int64_t handle, const char *label, int32_t at_end) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    /* A button can be added before a header bar was asked for. The bar is then made without a
       title of its own, which leaves the window title as it is. */
    if (!a->header) __vesk_ui_use_headerbar(handle, NULL, NULL);
    GtkWidget *b = g4.gtk_button_new_with_label(label ? label : "");
    g_signal_connect(b, "clicked", G_CALLBACK(on_clicked), NULL);
    /* The header bar lies outside the content box, so the walk over the content never meets this
       button. The mark lets ui_tree find it in the item table. */
    g_object_set_data(G_OBJECT(b), "vesk-header", GINT_TO_POINTER(1));
    if (at_end) {
        g4.gtk_header_bar_pack_end(a->header, b);
    } else {
        g4.gtk_header_bar_pack_start(a->header, b);
    }
    return ui_new_id(a, "button", b);
}

/* ---- more windows, the window's size ---- */

static gboolean on_window_close(GtkWidget *w, gpointer data) {
    (void)data;
    ui_emit(w, EV_CLOSE);
    /* The close request becomes an event and the window stays open. The program decides and calls
       __vesk_ui_window_close to remove it. */
    return TRUE;
}

int32_t __vesk_ui_window_open(int64_t handle, const char *title, int32_t width, int32_t height) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    GtkWidget *win = g4.gtk_window_new();
    g4.gtk_window_set_title(win, title ? title : "");
    g4.gtk_window_set_transient_for(win, a->window);
    g4.gtk_window_set_default_size(win, width > 0 ? width : 400, height > 0 ? height : 300);
    GtkWidget *box = g4_box(1);
    g4.gtk_window_set_child(win, box);
    g_signal_connect(win, "close-request", G_CALLBACK(on_window_close), NULL);
    int id = ui_new_id(a, "window", win);
    /* The window and its box share the id, as with the other containers, and ui_tree reaches the
       children through "vesk-inner". */
    ui_share_id(a, id, win, box);
    g4.gtk_window_present(win);
    /* The new window stays the open container after this call, so widgets go into it until it is
       popped. */
    ui_push(a, id);
    return id;
}

void __vesk_ui_window_close(int64_t handle, int32_t id) {
    /* Looks at the item and its kind, not just at a widget, so an id of a button or a box can't be
       destroyed this way. The main window has no item and can't be closed here. */
    UiItem *it = ui_item(ui_app(handle), id);
    if (it && strcmp(it->kind, "window") == 0) g4.gtk_window_destroy(it->widget);
}

void __vesk_ui_window_set_title(int64_t handle, int32_t id, const char *title) {
    UiItem *it = ui_item(ui_app(handle), id);
    if (it && strcmp(it->kind, "window") == 0) g4.gtk_window_set_title(it->widget, title ? title : "");
}


void __vesk_ui_remember_window(int64_t handle, const char *key) {
    UiApp *a = ui_app(handle);
    int w = 0, h = 0;
    /* The size changes only if one was recalled for the key. On a first start the size given to
       __vesk_ui_create stays. */
    if (a && ui_recall_window_size(a, key, &w, &h)) g4.gtk_window_set_default_size(a->window, w, h);
}

void __vesk_ui_set_window_size(int64_t handle, int32_t width, int32_t height) {
    UiApp *a = ui_app(handle);
    if (a && width > 0 && height > 0) g4.gtk_window_set_default_size(a->window, width, height);
}

int64_t __vesk_ui_window_size(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (!a) return 0;
    /* Pending resizes are worked off first, so the answer reflects a size that was set just
       before. */
    ui_settle();
    int w = 0, h = 0;
    g4.gtk_window_get_default_size(a->window, &w, &h);
    /* Both numbers travel in one result. 800 by 600 gives 800 * 65536 + 600 = 52429400, and
       dividing by 65536 gives 800 with remainder 600. The cast comes first so the product is
       computed in 64 bits. */
    return (int64_t)w * 65536 + h;
}

void __vesk_ui_set_maximized(int64_t handle, int32_t on) {
    UiApp *a = ui_app(handle);
    if (!a) return;
    if (on) {
        g4.gtk_window_maximize(a->window);
    } else {
        g4.gtk_window_unmaximize(a->window);
    }
}

int32_t __vesk_ui_is_maximized(int64_t handle) {
    UiApp *a = ui_app(handle);
    return a && g4.gtk_window_is_maximized(a->window) ? 1 : 0;
}

void __vesk_ui_focus_window(int64_t handle) {
    UiApp *a = ui_app(handle);
    if (a) g4.gtk_window_present(a->window);
}

/* GTK 4 has no urgency hint: the request is kept and answered. */
void __vesk_ui_set_urgent(int64_t handle, int32_t on) {
    UiApp *a = ui_app(handle);
    /* Off is stored as a NULL pointer, which is the same as no data at all, so the reading side
       only has to test for presence. */
    if (a) g_object_set_data(G_OBJECT(a->window), "vesk-urgent", GINT_TO_POINTER(on != 0));
}

int32_t __vesk_ui_is_urgent(int64_t handle) {
    UiApp *a = ui_app(handle);
    return a && g_object_get_data(G_OBJECT(a->window), "vesk-urgent") ? 1 : 0;
}

void __vesk_ui_clipboard_set(int64_t handle, const char *text) {
    UiApp *a = ui_app(handle);
    if (a) g4.gdk_clipboard_set_text(g4.gdk_display_get_clipboard(g4.gdk_display_get_default()), text ? text : "");
}

/* Reading the clipboard is asynchronous in GTK 4: not offered here yet. */
char *__vesk_ui_clipboard_get(int64_t handle) {
    (void)handle;
    return vesk_kept_text(vesk_xstrdup(""));
}

/* ---- drops: not offered on GTK 4 yet ---- */

void __vesk_ui_watch_drop(int64_t handle, int32_t id) { (void)handle, (void)id; }

/* ---- the agent tree ---- */

typedef struct {
    UiApp *app;
    GString *out;
    int depth;
} G4Walk;

/* Prints a registered widget as one line and its children one level deeper. Widgets without an
   item of their own, such as inner boxes and GTK's internal parts, print nothing and add no depth,
   so the tree shows what the program built and not how GTK nests it. */
static void g4_walk(G4Walk *walk, GtkWidget *w) {
    UiItem *it = ui_item(walk->app, ui_widget_id(w));
    int own = it && it->widget == w;
    if (own) {
        /* A hidden widget hides its whole subtree from the output, as it does on the screen. */
        if (!g4.gtk_widget_get_visible(w)) return;
        char *text = g4_text_of(w);
        const char *k = it->kind;
        if (strcmp(k, "checkbox") == 0 || strcmp(k, "radio") == 0 || strcmp(k, "toggle") == 0 ||
            strcmp(k, "switch") == 0) {
            /* Puts the state before the label, for example "[x] Remember me" or "[ ] Remember me".
               A switch has no text and gives only the mark with a space. The string is copied once
               more so that free() fits it in every case. */
            char *marked = g_strdup_printf("[%c] %s", ui_is_on(w) ? 'x' : ' ', text);
            free(text);
            text = vesk_xstrdup(marked);
            g_free(marked);
        } else if (strcmp(k, "slider") == 0 || strcmp(k, "spin") == 0 || strcmp(k, "progress") == 0) {
            char num[24];
            snprintf(num, sizeof num, "%d", __vesk_ui_get_value((int64_t)(intptr_t)walk->app, ui_widget_id(w)));
            free(text);
            text = vesk_xstrdup(num);
        }
        ui_tree_line(walk->out, walk->depth, k, it->name, text);
        free(text);
        GtkWidget *rows = g_object_get_data(G_OBJECT(w), "vesk-rows");
        if (rows) {
            /* Rows have no id of their own, so they are written here from their labels and the
               selected one is marked "row*". The function then returns, because walking on would
               only meet the same labels again. */
            GtkWidget *picked = g4.gtk_list_box_get_selected_row(rows);
            for (GtkWidget *r = g4.gtk_widget_get_first_child(rows); r; r = g4.gtk_widget_get_next_sibling(r)) {
                GtkWidget *l = g4.gtk_list_box_row_get_child(r);
                ui_tree_line(walk->out, walk->depth + 1, r == picked ? "row*" : "row", NULL,
                             l ? g4.gtk_label_get_text(l) : "");
            }
            return;
        }
        /* These kinds are complete in one line. Their children are GTK's own labels and icons, and
           the walk stops before depth is raised, so nothing has to be undone. */
        const char *leaf[] = {"button", "toggle", "link", "checkbox", "radio", "combo", "entry"};
        for (size_t i = 0; i < sizeof leaf / sizeof leaf[0]; ++i) {
            if (strcmp(k, leaf[i]) == 0) return;
        }
        walk->depth++;
    }
    for (GtkWidget *c = g4.gtk_widget_get_first_child(w); c; c = g4.gtk_widget_get_next_sibling(c)) g4_walk(walk, c);
    /* Undoes the step made for this widget only, which keeps siblings on the same level. */
    if (own) walk->depth--;
}

static char *ui_tree(UiApp *a) {
    GString *out = g_string_new("");
    ui_tree_line(out, 0, "window", NULL, g4.gtk_window_get_title(a->window));
    /* Banner and status belong to the window and not to the item table, so they are written by
       hand, and only while they are visible. */
    if (g4.gtk_widget_get_visible(a->banner)) ui_tree_line(out, 1, "banner", NULL, g4.gtk_label_get_text(a->banner));
    if (g4.gtk_widget_get_visible(a->status)) ui_tree_line(out, 1, "status", NULL, g4.gtk_label_get_text(a->status));
    G4Walk walk = {a, out, 1};
    for (GtkWidget *c = g4.gtk_widget_get_first_child(a->content); c; c = g4.gtk_widget_get_next_sibling(c)) {
        g4_walk(&walk, c);
    }
    /* The second pass over the items finds what isn't inside the content box: menu items without a
       widget, status bars in the outer box, header buttons and extra windows. Their lines
       therefore follow the content, in order of creation. */
    for (int i = 0; i < a->n_items; ++i) {
        UiItem *it = &a->items[i];
        if (!it->alive) continue;
        if (strcmp(it->kind, "menu_item") == 0 && it->store) {
            ui_tree_line(out, 1, it->kind, it->name, g_object_get_data(it->store, "vesk-label"));
        } else if (it->widget && (strcmp(it->kind, "statusbar") == 0 ||
                                  g_object_get_data(G_OBJECT(it->widget), "vesk-header"))) {
            /* The depth is set again for each of these, because the same walk is used for the
               content above. */
            walk.depth = 1;
            g4_walk(&walk, it->widget);
        } else if (strcmp(it->kind, "window") == 0 && it->widget) {
            ui_tree_line(out, 0, "window", it->name, g4.gtk_window_get_title(it->widget));
            /* Each extra window starts again at level 0 with its title, and its widgets follow at
               level 1 through a walk of their own. */
            G4Walk inner = {a, out, 1};
            GtkWidget *box = g_object_get_data(G_OBJECT(it->widget), "vesk-inner");
            for (GtkWidget *c = box ? g4.gtk_widget_get_first_child(box) : NULL; c;
                 c = g4.gtk_widget_get_next_sibling(c)) {
                g4_walk(&inner, c);
            }
        }
    }
    char *text = vesk_xstrdup(out->str);
    g_string_free(out, TRUE);
    return text;
}

/* ---- the test hook's toolkit side ---- */

static const char *ui_shown_text(GtkWidget *w) {
    /* The text is borrowed from the widget and must not be freed. It is NULL for other kinds and
       for buttons that show no label. */
    if (is(w, "button") || is(w, "toggle")) return g4.gtk_button_get_label(w);
    return NULL;
}

static const char *ui_window_title(GtkWidget *w) { return g4.gtk_window_get_title(w); }

static void ui_script_click(GtkWidget *w) {
    const char *k = g4_kind(w);
    if (strcmp(k, "link") == 0) {
        /* Calls the handler directly, so the event and the stored link are as for a real click,
           while on_link sees that a script is running and opens nothing. */
        on_link_button(w, NULL);
    } else if (strcmp(k, "button") == 0) {
        g_signal_emit_by_name(w, "clicked");
    } else if (strcmp(k, "checkbox") == 0 || strcmp(k, "radio") == 0 || strcmp(k, "toggle") == 0 ||
               strcmp(k, "switch") == 0) {
        /* Flipping the state makes GTK emit the usual signal, so the change event takes the same
           way as one caused by the user. */
        ui_set_on(w, !ui_is_on(w));
    }
}

static void ui_script_key(UiApp *a, GtkWidget *w, const char *key) {
    /* Only a widget with __vesk_ui_watch_keys gets the key event, as with real keys. The name is
       stored first because the event carries no key itself. */
    if (g_object_get_data(G_OBJECT(w), "vesk-keys")) {
        snprintf(a->key, sizeof a->key, "%s", key);
        ui_emit(w, EV_KEY);
    }
    /* Return in an entry also activates it, as GTK does on a real key press. Other keys only give
       the event, and no text is typed. */
    if (strcmp(key, "Return") == 0 && is(w, "entry")) g_signal_emit_by_name(w, "activate");
}

/* Menu items have no widget: the script's click on a name finds its action. */
static int ui_script_click_item(UiApp *a, const char *name) {
    int id = __vesk_ui_find_name((int64_t)(intptr_t)a, name);
    UiItem *it = ui_item(a, id);
    if (!it || strcmp(it->kind, "menu_item") != 0 || !it->store) return 0;
    /* Activating the action runs on_action, so the event is the same as for a click in the menu.
       The result 1 means that the name was a menu item and 0 that it wasn't. */
    g_action_activate(G_ACTION(it->store), NULL);
    return 1;
}

/* Writes a PNG of the window, or of one widget in it. The argument is a path, and after a space an
   optional target: "out.png save" has a path of 7 characters and the target "save". The path ends
   at the first space. */
static void ui_shot(UiApp *a, const char *arg) {
    /* Layout and drawing have to be up to date before sizes are read. A window that hasn't been
       laid out has no size, and the function returns without a picture. */
    ui_settle();
    char path[4096];
    const char *sp = strchr(arg, ' ');
    size_t n = sp ? (size_t)(sp - arg) : strlen(arg);
    /* Needs at least one character and leaves room for the closing zero, so the longest path is
       4095 bytes. */
    if (n == 0 || n >= sizeof path) return;
    memcpy(path, arg, n);
    path[n] = '\0';
    int w = g4.gtk_widget_get_width(a->window), h = g4.gtk_widget_get_height(a->window);
    if (w <= 0 || h <= 0) return;
    G4Rect view = {0, 0, (float)w, (float)h};
    if (sp) {
        GtkWidget *part = ui_script_target(a, sp + 1, arg);
        double x = 0, y = 0;
        /* Turns the widget's top left corner into window coordinates. It fails when the widget
           isn't in the main window, for instance when it sits in an extra one, and then no picture
           is written. */
        if (!part || !g4.gtk_widget_translate_coordinates(part, a->window, 0, 0, &x, &y)) return;
        view = (G4Rect){(float)x, (float)y, (float)g4.gtk_widget_get_width(part), (float)g4.gtk_widget_get_height(part)};
    }
    gpointer paintable = g4.gtk_widget_paintable_new(a->window);
    gpointer snap = g4.gtk_snapshot_new();
    /* The whole window is drawn into the snapshot even when one widget is wanted. The cut is made
       later by the view rectangle given to the renderer, so backgrounds behind the widget are in
       the picture. */
    g4.gdk_paintable_snapshot(paintable, snap, w, h);
    /* Uses up the snapshot, so there is no release for it below. The node can be NULL when nothing
       was drawn, which is why it is tested before rendering and before the unref. */
    gpointer node = g4.gtk_snapshot_free_to_node(snap);
    gpointer renderer = g4.gtk_native_get_renderer(a->window);
    gpointer texture = node && renderer ? g4.gsk_renderer_render_texture(renderer, node, &view) : NULL;
    if (!texture || !g4.gdk_texture_save_to_png(texture, path)) fprintf(stderr, "vesk-ui: script: shot %s failed\n", path);
    if (texture) g_object_unref(texture);
    /* Render nodes aren't GObjects and have a release function of their own, whereas the texture
       and the paintable go through g_object_unref. */
    if (node) g4.gsk_render_node_unref(node);
    g_object_unref(paintable);
}
