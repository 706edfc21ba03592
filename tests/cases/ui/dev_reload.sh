# Dev mode across a restart: SIGUSR1 saves the page's state (a number, a text
# with a "|" and a tab, a text array) to .vesk/dev-state and ends the app; the
# next start of the same program shows that state again.
# `sh dev_reload.sh <vevez> <out>`
vevez=$1
out=$2
VESK_DEV= "$vevez" jsx reload.vjsx -o "$out/reload.vesk" > /dev/null || exit 1
"$vevez" compile "$out/reload.vesk" -o "$out/reload" || exit 1
mkdir -p .vesk  # the dev loop's folder; the program does not make it
VESK_DEV=1 VESK_UI_SCRIPT=reload1.script sh display.sh "$out/x" "$out/reload" &
shell=$!
i=0
until [ -s d1.txt ] && [ -s "$out/x/app.pid" ]; do
  i=$((i + 1))
  if [ $i -gt 400 ]; then echo "no d1.txt"; kill $shell; exit 1; fi
  sleep 0.05
done
kill -USR1 "$(cat "$out/x/app.pid")"
wait $shell
echo "first run: status $?"
VESK_DEV=1 VESK_UI_SCRIPT=reload2.script sh display.sh "$out/y" "$out/reload"
echo "second run: status $?"
cat d1.txt d2.txt
