/* The desktop services behind std:desk, over gio and D-Bus: notifications
 * (the session's notification service), a tray icon with a menu (a status
 * notifier item and its menu exported on the session bus), and sounds (a
 * sound player of the system, started without a shell).
 *
 * The tray's ids come from the UI runtime's one counter when the program
 * links it (so poll returns them and widget_exists answers for them); its
 * D-Bus calls arrive on the default main context, which the UI's poll runs.
 * Without a session bus everything answers "not available". */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <gio/gio.h>

#include "vesk_kept.h"
#include "vesk_rt.h"

/* The UI runtime's ids and queue, when the program links it. */
extern int32_t __vesk_ui_new_source(int64_t app, const char *kind) __attribute__((weak));
/* Weak, so a program without the UI runtime still links; the symbol's address is then null, and
   calling it unchecked would crash. */
extern void __vesk_ui_post(int64_t app, int32_t id, int32_t detail) __attribute__((weak));
extern void __vesk_ui_end_source(int64_t app, int32_t id) __attribute__((weak));

/* The detail number desk_post sends with an id. The icon and the menu items share it, so only the
   id tells clicks apart. */
enum { DESK_EV_CLICK = 0 };

/* Gives the shared session connection with a new reference, which the caller must drop. The error
   is freed here, so callers see only NULL when there is no session bus. */
static GDBusConnection *desk_bus(void) {
    GError *err = NULL;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &err);
    if (!bus) g_clear_error(&err);
    return bus;
}

/* ---- notifications ---- */

static int desk_has_name(GDBusConnection *bus, const char *name) {
    /* Asks first whether the name is owned now, then whether the bus could start an owner on
       demand. A notification service that is installed but not yet running is found only by the
       second question. */
    const char *methods[] = {"NameHasOwner", "ListActivatableNames"};
    for (int m = 0; m < 2; ++m) {
        /* Blocks for at most 2000 ms per question. A call that fails gives NULL, counts as "not
           found" and lets the next question be tried. */
        GVariant *r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", methods[m],
                                                  m == 0 ? g_variant_new("(s)", name) : NULL, NULL,
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, NULL, NULL);
        if (!r) continue;
        int found = 0;
        if (m == 0) {
            gboolean owned = FALSE;
            g_variant_get(r, "(b)", &owned);
            found = owned;
        } else {
            GVariantIter *it = NULL;
            const char *each;
            /* The iterator is allocated here and freed below. The strings read with "&s" are
               borrowed from r, so r must stay referenced until the loop is over. */
            g_variant_get(r, "(as)", &it);
            while (g_variant_iter_next(it, "&s", &each)) found = found || strcmp(each, name) == 0;
            g_variant_iter_free(it);
        }
        g_variant_unref(r);
        if (found) return 1;
    }
    return 0;
}

int32_t __vesk_notify_available(void) {
    GDBusConnection *bus = desk_bus();
    if (!bus) return 0;
    int ok = desk_has_name(bus, "org.freedesktop.Notifications");
    g_object_unref(bus);
    return ok;
}

/* The service reads a body as markup: the program's text is escaped so it
 * shows as written. */
int32_t __vesk_notify(const char *title, const char *body) {
    GDBusConnection *bus = desk_bus();
    if (!bus) return 0;
    /* Only the body is escaped: "a < b" is sent as "a &lt; b". The title goes out unchanged. */
    gchar *plain = g_markup_escape_text(body ? body : "", -1);
    const char *app = g_get_prgname() ? g_get_prgname() : "vesk";
    /* In order: application name, 0 to replace no earlier notification, no icon, title, body, then
       NULL for an empty action list and for empty hints, and -1 to leave the display time to the
       service. The call waits up to 5000 ms, and a reply that is not a single u32 counts as a
       failure. The id in the reply is dropped, so a notification can't be changed or closed later. */
    GVariant *r = g_dbus_connection_call_sync(
        bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
        "Notify", g_variant_new("(susssasa{sv}i)", app, 0u, "", title ? title : "", plain, NULL, NULL, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, NULL, NULL);
    g_free(plain);
    g_object_unref(bus);
    if (!r) return 0;
    g_variant_unref(r);
    return 1;
}

/* ---- sounds ---- */

static const char *const kPlayers[] = {"pw-play", "paplay", "aplay"};

/* The order of kPlayers is the order of preference; the first one found on PATH wins. The path is
   newly allocated and the caller frees it with g_free. */
static gchar *desk_player(void) {
    for (size_t i = 0; i < sizeof kPlayers / sizeof kPlayers[0]; ++i) {
        gchar *path = g_find_program_in_path(kPlayers[i]);
        if (path) return path;
    }
    return NULL;
}

int32_t __vesk_sound_available(void) {
    gchar *p = desk_player();
    g_free(p);
    return p != NULL;
}

/* Plays a sound file in the background; the file is an argument of the
 * player, never a command line. */
int32_t __vesk_play_sound(const char *path) {
    /* Refuses a missing file or a directory before a process is started. */
    if (!path || !*path || !g_file_test(path, G_FILE_TEST_IS_REGULAR)) return 0;
    gchar *player = desk_player();
    if (!player) return 0;
    GError *err = NULL;
    /* "--" ends the player's options, so a relative path such as "-x.wav" is read as a file. The
       output is silenced to keep the player's messages out of the program's own. */
    GSubprocess *p = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE, &err,
                                      player, "--", path, NULL);
    g_free(player);
    if (!p) {
        g_clear_error(&err);
        return 0;
    }
    /* The pending wait holds its own reference to p, so the unref below does not end the object
       while the player runs. The answer 1 means that the player started, not that it managed to
       play the file. */
    g_subprocess_wait_async(p, NULL, NULL, NULL);
    g_object_unref(p);
    return 1;
}

/* ---- the tray ---- */

typedef struct {
    /* Comes from the UI runtime and serves as the item's id in the D-Bus menu too, so an Event can
       be posted without translating ids. */
    int id;
    /* Owned copy, freed when the menu is cleared or the tray is freed. */
    char *label;
} DeskItem;

/* One tray per app. */
typedef struct {
    int64_t app;
    /* Stays 0 until the export has succeeded; desk_post ignores ids that are not positive. */
    int id;
    /* Owned reference, NULL if the export found no bus. desk_free tests it before it undoes the
       registrations. */
    GDBusConnection *bus;
    /* GDBus handles, where 0 means there is nothing to undo. */
    guint item_reg, menu_reg, owner;
    char bus_name[96];
    char *icon, *title;
    DeskItem *items;
    int n_items;
    /* Goes up with each menu change and is sent both in LayoutUpdated and in GetLayout's answer. */
    guint revision;
    int shown;
} DeskTray;

/* The trays of the process, by app; a program has one app and one tray. */
static DeskTray *desk_trays[8];

/* Looks at all eight slots instead of stopping at the first empty one, because a hidden tray can
   leave a gap before one in use. */
static DeskTray *desk_tray(int64_t app) {
    for (size_t i = 0; i < sizeof desk_trays / sizeof desk_trays[0]; ++i) {
        if (desk_trays[i] && desk_trays[i]->app == app) return desk_trays[i];
    }
    return NULL;
}

/* GDBus checks incoming calls against this description before the handlers run. A property added
   here also needs a branch in on_item_get, and a method needs its case in on_item_call. */
static const char kItemXml[] =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='Category' type='s' access='read'/><property name='Id' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/><property name='Status' type='s' access='read'/>"
    "<property name='IconName' type='s' access='read'/><property name='ItemIsMenu' type='b' access='read'/>"
    "<property name='Menu' type='o' access='read'/>"
    "<method name='Activate'><arg type='i' direction='in'/><arg type='i' direction='in'/></method>"
    "<method name='SecondaryActivate'><arg type='i' direction='in'/><arg type='i' direction='in'/></method>"
    "<method name='ContextMenu'><arg type='i' direction='in'/><arg type='i' direction='in'/></method>"
    "<method name='Scroll'><arg type='i' direction='in'/><arg type='s' direction='in'/></method>"
    "<signal name='NewIcon'/><signal name='NewTitle'/>"
    "</interface></node>";

/* The out types here must match what on_menu_call builds: GetLayout's (ia{sv}av) is the tuple made
   by desk_layout. */
static const char kMenuXml[] =
    "<node><interface name='com.canonical.dbusmenu'>"
    "<property name='Version' type='u' access='read'/><property name='Status' type='s' access='read'/>"
    "<method name='GetLayout'><arg type='i' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='u' direction='out'/><arg type='(ia{sv}av)' direction='out'/></method>"
    "<method name='GetGroupProperties'><arg type='ai' direction='in'/><arg type='as' direction='in'/>"
    "<arg type='a(ia{sv})' direction='out'/></method>"
    "<method name='Event'><arg type='i' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='in'/><arg type='u' direction='in'/></method>"
    "<method name='AboutToShow'><arg type='i' direction='in'/><arg type='b' direction='out'/></method>"
    "<signal name='LayoutUpdated'><arg type='u'/><arg type='i'/></signal>"
    "</interface></node>";

static void desk_post(DeskTray *t, int id) {
    if (__vesk_ui_post && id > 0) __vesk_ui_post(t->app, id, DESK_EV_CLICK);
}

/* Both kinds of activation post the tray's own id; the click position is ignored. ContextMenu and
   Scroll get an empty reply and nothing else, so the caller is not left waiting. */
static void on_item_call(GDBusConnection *bus, const gchar *sender, const gchar *path, const gchar *iface,
                         const gchar *method, GVariant *params, GDBusMethodInvocation *inv, gpointer data) {
    (void)bus, (void)sender, (void)path, (void)iface, (void)params;
    DeskTray *t = data;
    if (strcmp(method, "Activate") == 0 || strcmp(method, "SecondaryActivate") == 0) desk_post(t, t->id);
    g_dbus_method_invocation_return_value(inv, NULL);
}

/* Reads the tray's current fields on each request. That is why the setters only replace a string
   and send a signal without a value. */
static GVariant *on_item_get(GDBusConnection *bus, const gchar *sender, const gchar *path, const gchar *iface,
                             const gchar *prop, GError **err, gpointer data) {
    (void)bus, (void)sender, (void)path, (void)iface, (void)err;
    DeskTray *t = data;
    if (strcmp(prop, "Category") == 0) return g_variant_new_string("ApplicationStatus");
    if (strcmp(prop, "Id") == 0) return g_variant_new_string(g_get_prgname() ? g_get_prgname() : "vesk");
    if (strcmp(prop, "Title") == 0) return g_variant_new_string(t->title ? t->title : "");
    if (strcmp(prop, "Status") == 0) return g_variant_new_string(t->shown ? "Active" : "Passive");
    if (strcmp(prop, "IconName") == 0) return g_variant_new_string(t->icon ? t->icon : "");
    if (strcmp(prop, "ItemIsMenu") == 0) return g_variant_new_boolean(FALSE);
    /* Must be the path under which desk_export registers the menu, or the host finds no menu. */
    if (strcmp(prop, "Menu") == 0) return g_variant_new_object_path("/MenuBar");
    return NULL;
}

/* A NULL label stands for the root, which is marked as having a submenu; anything else is an item
   with its text. The result is a floating reference that the "@a{sv}" formats take over. */
static GVariant *desk_menu_props(const char *label) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    if (label) {
        g_variant_builder_add(&b, "{sv}", "label", g_variant_new_string(label));
    } else {
        g_variant_builder_add(&b, "{sv}", "children-display", g_variant_new_string("submenu"));
    }
    return g_variant_builder_end(&b);
}

/* The whole menu: a root (id 0) whose children are the items, each under
 * its own UI id. */
static GVariant *desk_layout(DeskTray *t) {
    GVariantBuilder kids;
    g_variant_builder_init(&kids, G_VARIANT_TYPE("av"));
    for (int i = 0; i < t->n_items; ++i) {
        /* An item is its id, its properties and an empty child list, wrapped in a variant because
           the child array has type av. */
        GVariant *child = g_variant_new("(i@a{sv}@av)", t->items[i].id, desk_menu_props(t->items[i].label),
                                        g_variant_new_array(G_VARIANT_TYPE_VARIANT, NULL, 0));
        g_variant_builder_add(&kids, "v", child);
    }
    /* With revision 2 and items 7 and 8 the result is (2, (0, {children-display: submenu}, [item
       7, item 8])). The "av" format takes the builder itself and ends it, so kids must not be used
       afterwards. */
    return g_variant_new("(u(i@a{sv}av))", t->revision, 0, desk_menu_props(NULL), &kids);
}

static void on_menu_call(GDBusConnection *bus, const gchar *sender, const gchar *path, const gchar *iface,
                         const gchar *method, GVariant *params, GDBusMethodInvocation *inv, gpointer data) {
    (void)bus, (void)sender, (void)path, (void)iface;
    DeskTray *t = data;
    if (strcmp(method, "GetLayout") == 0) {
        /* The requested parent, depth and property names are not read; the answer is the whole
           tree. */
        g_dbus_method_invocation_return_value(inv, desk_layout(t));
    } else if (strcmp(method, "GetGroupProperties") == 0) {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a(ia{sv})"));
        /* Lists all the items, whichever ids were asked for. */
        for (int i = 0; i < t->n_items; ++i) {
            g_variant_builder_add(&b, "(i@a{sv})", t->items[i].id, desk_menu_props(t->items[i].label));
        }
        g_dbus_method_invocation_return_value(inv, g_variant_new("(a(ia{sv}))", &b));
    } else if (strcmp(method, "Event") == 0) {
        gint32 id = 0;
        const gchar *what = NULL;
        /* "&s" borrows the text from params, so it must be used before the invocation is answered. */
        g_variant_get(params, "(i&svu)", &id, &what, NULL, NULL);
        /* Only "clicked" posts anything; other events are just acknowledged. The id is looked up
           among the current items, so a late click on an item already cleared posts nothing. */
        for (int i = 0; i < t->n_items && strcmp(what, "clicked") == 0; ++i) {
            if (t->items[i].id == id) desk_post(t, id);
        }
        g_dbus_method_invocation_return_value(inv, NULL);
    } else if (strcmp(method, "AboutToShow") == 0) {
        /* FALSE says the menu needs no refresh before it opens; changes are announced by
           LayoutUpdated instead. */
        g_dbus_method_invocation_return_value(inv, g_variant_new("(b)", FALSE));
    } else {
        g_dbus_method_invocation_return_error(inv, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s", method);
    }
}

static GVariant *on_menu_get(GDBusConnection *bus, const gchar *sender, const gchar *path, const gchar *iface,
                             const gchar *prop, GError **err, gpointer data) {
    (void)bus, (void)sender, (void)path, (void)iface, (void)err, (void)data;
    if (strcmp(prop, "Version") == 0) return g_variant_new_uint32(3);
    if (strcmp(prop, "Status") == 0) return g_variant_new_string("normal");
    return NULL;
}

/* The NULL destination broadcasts the signal to whoever listens. A floating args value is taken
   over by the emit call. */
static void desk_emit(DeskTray *t, const char *path, const char *iface, const char *signal, GVariant *args) {
    if (t->bus) g_dbus_connection_emit_signal(t->bus, NULL, path, iface, signal, args, NULL);
}

static void desk_menu_changed(DeskTray *t) {
    /* Raised before the signal is sent, so the number announced is the one a following GetLayout
       returns. Parent 0 marks the whole menu as changed. */
    t->revision++;
    desk_emit(t, "/MenuBar", "com.canonical.dbusmenu", "LayoutUpdated", g_variant_new("(ui)", t->revision, 0));
}

/* Exports the item and its menu, takes a well-known name and tells the
 * session's tray host (when there is one) about it. */
static int desk_export(DeskTray *t) {
    t->bus = desk_bus();
    if (!t->bus) return 0;
    /* The slots are call, get and set; set is NULL because the described properties are read-only. */
    static const GDBusInterfaceVTable item_vt = {on_item_call, on_item_get, NULL, {0}};
    static const GDBusInterfaceVTable menu_vt = {on_menu_call, on_menu_get, NULL, {0}};
    GDBusNodeInfo *item = g_dbus_node_info_new_for_xml(kItemXml, NULL);
    GDBusNodeInfo *menu = g_dbus_node_info_new_for_xml(kMenuXml, NULL);
    /* Both registrations keep t as a bare pointer with no free function. They must be removed
       before t is freed, as desk_free does. */
    t->item_reg = g_dbus_connection_register_object(t->bus, "/StatusNotifierItem", item->interfaces[0], &item_vt, t,
                                                    NULL, NULL);
    t->menu_reg = g_dbus_connection_register_object(t->bus, "/MenuBar", menu->interfaces[0], &menu_vt, t, NULL, NULL);
    g_dbus_node_info_unref(item);
    g_dbus_node_info_unref(menu);
    static int serial;
    /* The serial keeps names distinct within a process: in process 4120 the first tray ends in
       "-4120-1", and one shown after a hide in "-4120-2". */
    snprintf(t->bus_name, sizeof t->bus_name, "org.kde.StatusNotifierItem-%d-%d", (int)getpid(), ++serial);
    t->owner = g_bus_own_name_on_connection(t->bus, t->bus_name, G_BUS_NAME_OWNER_FLAGS_NONE, NULL, NULL, NULL, NULL);
    /* Sent without waiting for an answer. A session without a watcher is no failure: the export
       still returns 1, and __vesk_tray_simulate still works. */
    g_dbus_connection_call(t->bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                           "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem",
                           g_variant_new("(s)", t->bus_name), NULL, G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, NULL, NULL,
                           NULL);
    return 1;
}

/* Also takes a tray whose export failed: with no bus only the strings and the block are freed. The
   objects leave the bus before the memory goes, since their handlers use t. */
static void desk_free(DeskTray *t) {
    if (t->bus) {
        if (t->item_reg) g_dbus_connection_unregister_object(t->bus, t->item_reg);
        if (t->menu_reg) g_dbus_connection_unregister_object(t->bus, t->menu_reg);
        if (t->owner) g_bus_unown_name(t->owner);
        g_object_unref(t->bus);
    }
    for (int i = 0; i < t->n_items; ++i) free(t->items[i].label);
    free(t->items);
    free(t->icon);
    free(t->title);
    free(t);
}

/* The tray icon's id (poll returns it on a click), 0 without a UI or a
 * session bus. */
int32_t __vesk_tray_show(int64_t app, const char *icon, const char *title) {
    if (!app || !__vesk_ui_new_source) return 0;
    DeskTray *t = desk_tray(app);
    /* A second show for the same app gives back the same id and ignores the new icon and title;
       those change only through the setters. */
    if (t) {
        t->shown = 1;
        return t->id;
    }
    size_t slot = 0;
    while (slot < sizeof desk_trays / sizeof desk_trays[0] && desk_trays[slot]) ++slot;
    /* All eight slots are taken, so a tray for a ninth app is refused. */
    if (slot == sizeof desk_trays / sizeof desk_trays[0]) return 0;
    t = vesk_xcalloc(1, sizeof *t);
    t->app = app;
    t->icon = vesk_xstrdup(icon ? icon : "");
    t->title = vesk_xstrdup(title ? title : "");
    /* The export comes before the id is requested, so a missing session bus uses up no UI id. */
    if (!desk_export(t)) {
        desk_free(t);
        return 0;
    }
    t->id = __vesk_ui_new_source(app, "tray");
    t->shown = 1;
    desk_trays[slot] = t;
    return t->id;
}

void __vesk_tray_set_icon(int64_t app, const char *icon) {
    DeskTray *t = desk_tray(app);
    if (!t) return;
    free(t->icon);
    t->icon = vesk_xstrdup(icon ? icon : "");
    /* NewIcon carries no value; the host reads IconName again and gets the string stored just
       above. */
    desk_emit(t, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "NewIcon", NULL);
}

void __vesk_tray_set_title(int64_t app, const char *title) {
    DeskTray *t = desk_tray(app);
    if (!t) return;
    free(t->title);
    t->title = vesk_xstrdup(title ? title : "");
    desk_emit(t, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "NewTitle", NULL);
}

int32_t __vesk_tray_menu_item(int64_t app, const char *label) {
    DeskTray *t = desk_tray(app);
    if (!t) return 0;
    /* The array may move when it grows, so a DeskItem pointer is good only until the next item is
       added. */
    t->items = vesk_xrealloc(t->items, (size_t)(t->n_items + 1) * sizeof *t->items);
    DeskItem *item = &t->items[t->n_items++];
    /* Needs no check of the weak symbol: a tray exists only if __vesk_tray_show found it linked. */
    item->id = __vesk_ui_new_source(app, "tray_item");
    item->label = vesk_xstrdup(label ? label : "");
    desk_menu_changed(t);
    return item->id;
}

/* Ends the ids of the items, frees their labels and announces an empty menu. The tray and its icon
   stay. */
void __vesk_tray_menu_clear(int64_t app) {
    DeskTray *t = desk_tray(app);
    if (!t) return;
    for (int i = 0; i < t->n_items; ++i) {
        if (__vesk_ui_end_source) __vesk_ui_end_source(app, t->items[i].id);
        free(t->items[i].label);
    }
    /* The array block is kept for the next item; desk_free releases it. */
    t->n_items = 0;
    desk_menu_changed(t);
}

/* Takes the icon off the bus; its ids end. */
void __vesk_tray_hide(int64_t app) {
    DeskTray *t = desk_tray(app);
    if (!t) return;
    /* Must run while the tray is still in the table, because it finds it by app, and while the bus
       is held, so the empty menu can be announced. */
    __vesk_tray_menu_clear(app);
    if (__vesk_ui_end_source) __vesk_ui_end_source(app, t->id);
    /* The slot is emptied before the record is freed, so desk_tray can't return a dangling pointer
       and the slot can be used again. */
    for (size_t i = 0; i < sizeof desk_trays / sizeof desk_trays[0]; ++i) {
        if (desk_trays[i] == t) desk_trays[i] = NULL;
    }
    desk_free(t);
}

int32_t __vesk_tray_is_shown(int64_t app) {
    DeskTray *t = desk_tray(app);
    return t && t->shown;
}

/* The well-known name the tray took on the session bus ("" without one). */
char *__vesk_tray_bus_name(int64_t app) {
    DeskTray *t = desk_tray(app);
    /* Hands out a copy, so the text does not depend on the tray's record, which a hide frees. */
    return vesk_kept_text(vesk_xstrdup(t ? t->bus_name : ""));
}

/* As if the icon (0) or a menu item (its id) were clicked: for tests and for
 * sessions without a tray host. */
void __vesk_tray_simulate(int64_t app, int32_t id) {
    DeskTray *t = desk_tray(app);
    if (!t) return;
    /* Uses desk_post just as the D-Bus handlers do, so the program sees the same event as for a
       real click. An id that is neither the icon's nor a current item's does nothing. */
    if (id == 0 || id == t->id) {
        desk_post(t, t->id);
        return;
    }
    for (int i = 0; i < t->n_items; ++i) {
        if (t->items[i].id == id) desk_post(t, id);
    }
}
