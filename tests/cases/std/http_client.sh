# The client program against the router and a listener that never answers,
# both stopped from the exit trap.
set -u
export VESK_SANITIZE=address,undefined
"$VEVEZ" compile server_router.vesk -o router > build.log 2>&1 || { cat build.log; exit 1; }
"$VEVEZ" compile http_client.vesk -o client > build.log 2>&1 || { cat build.log; exit 1; }
REQUESTS=6 ./router 2> server.log &
pid=$!
python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
print(s.getsockname()[1], flush=True)
time.sleep(60)
' > silent.port &
silent=$!
trap 'kill $pid $silent 2> /dev/null' EXIT
i=0
until grep -qs "listening on" server.log && [ -s silent.port ]; do
  i=$((i + 1))
  [ $i -gt 200 ] && { echo "no start-up line"; cat server.log; exit 1; }
  sleep 0.05
done
port=$(sed -n 's/.*:\([0-9][0-9]*\)$/\1/p' server.log)
mkdir cache
BASE="http://127.0.0.1:$port" SILENT="http://127.0.0.1:$(cat silent.port)" ./client
wait $pid
echo "server ended with status $?"
