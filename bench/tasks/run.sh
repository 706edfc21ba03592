#!/usr/bin/env bash
# Builds primes.vesk with the given vevez at -O2 and times whole runs with
# one thread and with eight (VESK_THREADS), alternating, N runs each;
# prints the median wall time, the spread (min-max) and the speed-up.
set -euo pipefail
vevez=${1:?usage: run.sh <vevez> [runs]}
runs=${2:-9}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$vevez" compile "$here/primes.vesk" -O2 -o "$tmp/primes" > /dev/null
wall() {
  local s e
  s=$(date +%s%N)
  VESK_THREADS=$1 "$tmp/primes" > /dev/null
  e=$(date +%s%N)
  echo $(((e - s) / 1000000))
}
: > "$tmp/t1"
: > "$tmp/t8"
for ((i = 0; i < runs; i++)); do
  wall 1 >> "$tmp/t1"
  wall 8 >> "$tmp/t8"
done
stats() { sort -n "$1" | awk '{a[NR]=$1} END {printf "%d ms (spread %d-%d)", a[int((NR+1)/2)], a[1], a[NR]}'; }
m1=$(sort -n "$tmp/t1" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
m8=$(sort -n "$tmp/t8" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "1 thread:  $(stats "$tmp/t1")"
echo "8 threads: $(stats "$tmp/t8")"
awk -v a="$m1" -v b="$m8" 'BEGIN {printf "speed-up: %.2fx\n", a / b}'
