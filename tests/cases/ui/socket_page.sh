# A page's socket against the echo server of the test on 127.0.0.1, stopped
# from the exit trap. `sh socket_page.sh <program> <out>`
prog=$1
out=$2
python3 echo_server.py "$out/port" &
server=$!
trap 'kill $server 2> /dev/null; wait $server 2> /dev/null' EXIT
i=0
while [ ! -s "$out/port" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
PORT_FILE="$out/port" VESK_UI_SCRIPT=socket_page.script sh display.sh "$out/x" "$prog"
echo "status $?"
cat k.txt
