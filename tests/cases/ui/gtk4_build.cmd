# A window program builds for GTK 4 on a machine without GTK 4's development
# files: the GTK 4 runtime is compiled against glib, pango and gdk-pixbuf and
# opens GTK 4 only when the program runs.
env: VESK_UI=gtk4
sh: $VEVEZ compile -v widgets.vesk -o {out}/w4 2>&1 | grep -o "UI backend: gtk4"; [ -x {out}/w4 ] && echo built
