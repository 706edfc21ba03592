# Runs inside a private session bus: starts the tray program under a virtual
# display, then clicks the icon and the menu items over D-Bus.
# `sh tray.sh <program> <out>`
prog=$1
out=$2
sh display.sh "$out/x" "$prog" > "$out/app.out" &
shell=$!
name=""
i=0
while [ -z "$name" ]; do
  i=$((i + 1))
  if [ $i -gt 200 ]; then echo "no tray on the bus"; kill $shell; exit 1; fi
  sleep 0.05
  name=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ListNames | tr ',' '\n' | grep -o "org.kde.StatusNotifierItem-[0-9-]*" | head -n 1)
done
gdbus introspect --session --dest "$name" --object-path /StatusNotifierItem | grep -c "Activate("
gdbus call --session --dest "$name" --object-path /StatusNotifierItem --method org.freedesktop.DBus.Properties.Get \
  org.kde.StatusNotifierItem Title
gdbus call --session --dest "$name" --object-path /StatusNotifierItem --method org.kde.StatusNotifierItem.Activate 0 0 > /dev/null
layout=$(gdbus call --session --dest "$name" --object-path /MenuBar --method com.canonical.dbusmenu.GetLayout -- 0 -1 "@as []")
echo "$layout" | grep -o "'label': <'[^']*'>"
ids=$(echo "$layout" | grep -o "<([0-9]*," | tr -dc '0-9\n')
for id in $ids; do
  gdbus call --session --dest "$name" --object-path /MenuBar --method com.canonical.dbusmenu.Event "$id" clicked '<0>' 0 > /dev/null
done
wait $shell
echo "status $?"
cat "$out/app.out"
