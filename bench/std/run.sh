#!/usr/bin/env bash
# std:server and std:crypto figures: /ping requests per second and latency
# (p50, p99) over 10,000 keep-alive requests from one client and from 8
# concurrent clients (1,250 each); hash_password and check_password in ms,
# hmac_sha256 in MB/s. Programs are built at -O2; each figure is the median
# and spread (max - min) of several runs.
# Usage: bench/std/run.sh [vevez] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
vevez=${1:-$here/../../build/release/bin/vevez}
runs=${2:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/vesk_std_bench_XXXXXX")
pid=
trap '[ -n "$pid" ] && kill $pid 2> /dev/null; rm -rf "$work"' EXIT
"$vevez" compile "$here/ping_server.vesk" -O2 -o "$work/ping" > /dev/null
"$vevez" compile "$here/crypto_bench.vesk" -O2 -o "$work/crypto" > /dev/null

median_spread() {
  sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                                      printf "%.2f (spread %.2f)", m, v[NR] - v[1] }'
}

for clients in 1 8; do
  : > "$work/rps" ; : > "$work/p50" ; : > "$work/p99"
  for _ in $(seq "$runs"); do
    rm -f "$work/log"
    REQUESTS=10000 "$work/ping" 2> "$work/log" &
    pid=$!
    until grep -q listening "$work/log" 2> /dev/null; do sleep 0.02; done
    port=$(sed -n 's/.*:\([0-9][0-9]*\)$/\1/p' "$work/log")
    python3 - "$port" "$clients" >> "$work/all" <<'PY'
import http.client, sys, time
from multiprocessing import Pool
port, clients = int(sys.argv[1]), int(sys.argv[2])
per = 10000 // clients
def client(_):
    c = http.client.HTTPConnection("127.0.0.1", port)
    times = []
    for _ in range(per):
        t = time.perf_counter()
        c.request("GET", "/ping")
        c.getresponse().read()
        times.append(time.perf_counter() - t)
    c.close()
    return times
start = time.perf_counter()
with Pool(clients) as p:
    times = sorted(t for ts in p.map(client, range(clients)) for t in ts)
wall = time.perf_counter() - start
print(len(times) / wall, times[len(times) // 2] * 1000, times[len(times) * 99 // 100] * 1000)
PY
    wait $pid
    pid=
  done
  tail -n "$runs" "$work/all" | cut -d' ' -f1 | median_spread > "$work/rps"
  tail -n "$runs" "$work/all" | cut -d' ' -f2 | median_spread > "$work/p50"
  tail -n "$runs" "$work/all" | cut -d' ' -f3 | median_spread > "$work/p99"
  echo "/ping, $clients client(s): $(cat "$work/rps") requests/s, p50 $(cat "$work/p50") ms, p99 $(cat "$work/p99") ms"
done

for _ in $(seq "$runs"); do "$work/crypto"; done > "$work/crypto.txt"
echo "hash_password: $(cut -d' ' -f1 "$work/crypto.txt" | median_spread) ms"
echo "check_password: $(cut -d' ' -f2 "$work/crypto.txt" | median_spread) ms"
echo "hmac_sha256: $(cut -d' ' -f3 "$work/crypto.txt" | median_spread) MB/s"
