# key:generate into a missing .env (owner-only), over indented and duplicate
# APP_KEY lines (the file keeps its mode), and --show twice.
keyed() { "$@" | sed -E 's|base64:[A-Za-z0-9+/]{43}=|<key>|g'; }

mkdir one
at one run vevez key:generate
keyed cat one/.env
stat -c '%a' one/.env

mkdir two
printf 'APP_NAME=shop\n  APP_KEY=old\r\nDB_PASSWORD=secret\nAPP_KEY=older' > two/.env
chmod 640 two/.env
at two run vevez key:generate
keyed cat two/.env
stat -c '%a' two/.env
[ "$(sed -n 2p two/.env)" = "$(sed -n 4p two/.env)" ] && echo "one key on both lines"

cp two/.env two/before
a=$(cd two && vevez key:generate --show)
b=$(cd two && vevez key:generate --show)
echo "${#a} ${#b}"
[ "$a" != "$b" ] && echo "two different keys"
cmp -s two/.env two/before && echo ".env untouched"
