# The dev-mode signals of a running app: SIGUSR2 shows .vesk/dev-error as a
# banner (plain text) and the app keeps answering clicks; SIGUSR1 saves the
# state to .vesk/dev-state and ends the app within 3 seconds.
# `sh dev_signals.sh <vevez> <out>`.
vevez=$1
out=$2
until_file() {
  i=0
  while [ ! -s "$1" ]; do
    i=$((i + 1))
    if [ $i -gt 400 ]; then echo "no $1" >&2; return 1; fi
    sleep 0.05
  done
}
VESK_DEV= "$vevez" jsx dev.vjsx -o "$out/dev.vesk" > /dev/null || exit 1
"$vevez" compile "$out/dev.vesk" -o "$out/dev" || exit 1
mkdir -p .vesk
printf 'error[E0201]: <b>unknown</b> name `x`\n  --> app/page.vjsx:3\n' > .vesk/dev-error
VESK_DEV=1 VESK_UI_SCRIPT=dev.script sh display.sh "$out/x" "$out/dev" &
shell=$!
until_file d1.txt && until_file "$out/x/app.pid" || exit 1
app=$(cat "$out/x/app.pid")
kill -USR2 "$app"
until_file d3.txt || exit 1
cat d1.txt d2.txt d3.txt
start=$(date +%s%N)
kill -USR1 "$app"
wait $shell
status=$?
elapsed=$((($(date +%s%N) - start) / 1000000))
echo "status $status"
if [ $elapsed -lt 3000 ]; then echo "ended within 3 s"; else echo "took $elapsed ms"; fi
cat .vesk/dev-state
