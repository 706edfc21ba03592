# The tray over a private session bus that ends with the test (the bus
# daemon's own notes on standard error are left out).
copy: display.sh
copy: tray.sh
sh: $VEVEZ compile tray.vesk -o {out}/tray && dbus-run-session -- sh tray.sh {out}/tray {out} 2> {out}/err; status=$?; grep -v '^dbus-daemon' {out}/err >&2; exit $status
