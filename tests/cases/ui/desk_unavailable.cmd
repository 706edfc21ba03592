env: DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus
unset: DISPLAY
args: run {file} -o {out}/prog
