#!/usr/bin/env bash
# Builds map_bench at -O2 against the runtime's C sources and runs each map
# several times as a fresh process, printing the median and the spread
# (max - min) of the insert, lookup and delete seconds.
# Usage: bench/map/run.sh [runs] [keys]   (default 7 runs, 10^6 keys)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rt=$(cd "$here/../../lib/vesk/runtime" && pwd)
runs=${1:-7}
keys=${2:-1000000}
work=$(mktemp -d "${TMPDIR:-/tmp}/vesk_map_bench_XXXXXX")
trap 'rm -rf "$work"' EXIT

objs=()
for c in vesk_map vesk_gen vesk_array vesk_sys vesk_io vesk_result vesk_enum vesk_strs vesk_closure \
         vesk_proc vesk_thread vesk_chan vesk_any vesk_json vesk_test; do
  clang-19 -std=c17 -O2 -c "$rt/$c.c" -o "$work/$c.o"
  objs+=("$work/$c.o")
done
clang++-19 -std=c++20 -O2 "$here/map_bench.cpp" "${objs[@]}" -o "$work/map_bench" -lpthread -lm

printf "%-8s %-7s %9s %9s\n" map phase median_s spread_s
for kind in runtime std; do
  for _ in $(seq "$runs"); do "$work/map_bench" "$kind" "$keys"; done > "$work/$kind.txt"
  for col in 1 2 3; do
    phase=$(echo insert lookup delete | cut -d' ' -f"$col")
    cut -d' ' -f"$col" "$work/$kind.txt" | sort -g | awk -v k="$kind" -v p="$phase" '
      { v[NR] = $1 }
      END {
        med = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%-8s %-7s %9.4f %9.4f\n", k, p, med, v[NR] - v[1]
      }'
  done
done
