# Starts the router on a port the kernel picks, asks it with curl and
# python3, and stops it from the exit trap.
set -u
VESK_SANITIZE=address,undefined "$VEVEZ" compile server_router.vesk -o router > build.log 2>&1 || { cat build.log; exit 1; }
REQUESTS=19 ./router 2> server.log &
pid=$!
trap 'kill $pid 2> /dev/null' EXIT
i=0
until grep -qs "listening on" server.log; do
  i=$((i + 1))
  [ $i -gt 200 ] && { echo "no start-up line"; cat server.log; exit 1; }
  sleep 0.05
done
sed 's/:[0-9]*$/:PORT/' server.log
port=$(sed -n 's/.*:\([0-9][0-9]*\)$/\1/p' server.log)
u="http://127.0.0.1:$port"
ask() { printf '%s ' "$*" | sed "s|$u||g"; curl -s -w ' %{http_code}\n' "$@"; }
ask "$u/ping"
ask "$u/nothing"
ask -X PATCH "$u/ping"
ask -i -X PATCH "$u/users/7" | grep -i '^allow' | tr -d '\r'
# The middleware covers the prefix and what is below it, not a longer name.
ask "$u/users"
ask "$u/users/7"
ask "$u/usersx"
ask -H "Authorization: Bearer good" "$u/users/7"
ask -i -H "Authorization: Bearer good" "$u/users/7" | grep -i '^x-guarded' | tr -d '\r'
ask -H "Authorization: Bearer good" -H "Content-Type: application/json" -d '{"name": "Ann", "age": 31}' "$u/users"
ask -H "Authorization: Bearer good" -H "Content-Type: application/json" -d '{"age": 31}' "$u/users"
ask -H "Authorization: Bearer good" -X PUT "$u/users/42"
ask -H "Authorization: Bearer good" -X DELETE "$u/users/42"
ask -d 'q=a+b%21&n=1' "$u/echo?q=ignored&n=2"
ask -X POST "$u/echo?q=from+query"
ask -0 "$u/ping"
ask -A "tester/1" -H "X-Test: yes" -H "Authorization: Bearer tok" "$u/headers"
# Listening on the loopback address only.
hexport=$(printf '%04X' "$port")
awk -v p=":$hexport" '$2 ~ p"$" && $4 == "0A" { print "listens on", ($2 == "0100007F" p ? "127.0.0.1" : $2) }' /proc/net/tcp
# A body over 1 MiB is refused.
head -c 2097152 /dev/zero | tr '\0' a > big
printf 'big body '; curl -s -o /dev/null -w '%{http_code}\n' --data-binary @big "$u/echo"
# A client that sends half a header and stalls gets 408, and others are
# served meanwhile.
python3 - "$port" <<'PY'
import socket, sys, time, urllib.request
port = int(sys.argv[1])
stalled = socket.create_connection(("127.0.0.1", port))
stalled.sendall(b"GET /ping HTTP/1.1\r\nHost: x\r\n")
start = time.monotonic()
with urllib.request.urlopen("http://127.0.0.1:%d/ping" % port, timeout=30) as r:
    served = time.monotonic() - start
    print("meanwhile", r.status)
stalled.settimeout(30)
answer = stalled.recv(200).decode()
waited = time.monotonic() - start
print("stalled", answer.split("\r\n")[0], "after 10 s:", 9.5 < waited < 30, "and after the other:", served < waited)
PY
ask "$u/ping"
# The 19th request was the last: the server ends by itself, its memory checked.
wait $pid
echo "server ended with status $?"
sed 1d server.log
