#!/bin/sh
# Runs a command under a private virtual display that this script starts and
# stops: `sh display.sh <dir> <command> ...`, with the command's status. The
# display server picks a free display number and writes it to <dir>/display.txt;
# HOME and the XDG folders point into <dir>, so nothing of the user's is read or
# written; the command's process id goes to <dir>/app.pid (for signals).
dir=$1
shift
mkdir -p "$dir/home" "$dir/config" "$dir/cache" "$dir/runtime"
chmod 700 "$dir/runtime"
: > "$dir/display.txt"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$dir/display.txt" 2> "$dir/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2> /dev/null; wait $xvfb 2> /dev/null' EXIT
tries=0
until [ -s "$dir/display.txt" ] && grep -q '^[0-9]' "$dir/display.txt"; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ] || ! kill -0 $xvfb 2> /dev/null; then
    echo "display.sh: the virtual display did not start" >&2
    cat "$dir/xvfb.log" >&2
    exit 99
  fi
  sleep 0.1
done
export DISPLAY=":$(head -n 1 "$dir/display.txt")"
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/runtime"
export NO_AT_BRIDGE=1 GDK_BACKEND=x11
unset WAYLAND_DISPLAY
"$@" &
app=$!
echo $app > "$dir/app.pid"
wait $app
