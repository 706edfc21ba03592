# Runs inside a private session bus: the app under a virtual display plays its
# script (a region rebuild, a route change, window closes), then the tray's
# icon and menu items are clicked over D-Bus as a tray host would.
# `sh shell.sh <program> <out>`
prog=$1
out=$2
VESK_UI_SCRIPT=shell.script sh display.sh "$out/x" "$prog" > "$out/app.out" &
shell=$!
i=0
until [ -s r1.txt ]; do
  i=$((i + 1))
  if [ $i -gt 600 ]; then echo "the script did not reach its dump"; kill $shell; exit 1; fi
  sleep 0.05
done
name=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.ListNames | tr ',' '\n' | grep -o "org.kde.StatusNotifierItem-[0-9-]*" | head -n 1)
gdbus call --session --dest "$name" --object-path /StatusNotifierItem --method org.kde.StatusNotifierItem.Activate 0 0 > /dev/null
layout=$(gdbus call --session --dest "$name" --object-path /MenuBar --method com.canonical.dbusmenu.GetLayout -- 0 -1 "@as []")
for id in $(echo "$layout" | grep -o "<([0-9]*," | tr -dc '0-9\n'); do
  gdbus call --session --dest "$name" --object-path /MenuBar --method com.canonical.dbusmenu.Event "$id" clicked '<0>' 0 > /dev/null
done
wait $shell
echo "status $?"
cat r1.txt "$out/app.out"
