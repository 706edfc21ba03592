#!/usr/bin/env bash
# Builds the plain and the parallel loop at -O2 and times each as a whole
# process; the parallel one at VESK_THREADS=1, 2, 4 and 8 (the runtime's
# worker count). Prints the median and spread (max - min) of the wall times
# and the speed-up of the median over the plain loop's median.
# Usage: bench/parallel/run.sh [vevez binary] [runs]   (default build/asan/bin/vevez, 5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
vevez=${1:-$root/build/asan/bin/vevez}
runs=${2:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/vesk_par_bench_XXXXXX")
trap 'rm -rf "$work"' EXIT

for kind in plain parallel; do
  "$vevez" compile -O2 "$here/$kind.vesk" -o "$work/$kind" 2> "$work/$kind.log" || { cat "$work/$kind.log"; exit 1; }
done
want=$("$work/plain")
if [ "$(VESK_THREADS=4 "$work/parallel")" != "$want" ]; then
  echo "the plain and the parallel loop print different checksums" >&2
  exit 1
fi

# "median spread" of $runs wall times in seconds of one command.
times_of() {
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    echo $(( end - start ))
  done | sort -n | awk '{ v[NR] = $1 / 1e9 }
    END { med = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%.3f %.3f\n", med, v[NR] - v[1] }'
}

printf "%-14s %9s %9s %8s\n" loop median_s spread_s speedup
read -r base spread < <(times_of "$work/plain")
printf "%-14s %9s %9s %8s\n" plain "$base" "$spread" 1.00
for t in 1 2 4 8; do
  read -r med spread < <(times_of env VESK_THREADS="$t" "$work/parallel")
  printf "%-14s %9s %9s %8.2f\n" "parallel x$t" "$med" "$spread" "$(awk -v a="$base" -v b="$med" 'BEGIN { print a / b }')"
done
