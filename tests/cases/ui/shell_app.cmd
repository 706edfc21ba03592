# An app of two routes under a layout, built as one program, in a window and
# on a private session bus: the layout's interval timer, its second window
# (closed and reopened) and its tray icon and menu items keep their handlers
# after a region rebuild and after route changes.
copy: shell/layout.vjsx
copy: shell/page.vjsx
copy: shell/about/page.vjsx
copy: shell.script
copy: shell.sh
copy: display.sh
sh: "$(dirname "$VEVEZ")/../tests/jsx_app" shell {out}/shell.vesk && $VEVEZ compile {out}/shell.vesk -o {out}/shell && dbus-run-session -- sh shell.sh {out}/shell {out} 2> {out}/err; status=$?; grep -v '^dbus-daemon' {out}/err >&2; exit $status
