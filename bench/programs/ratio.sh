#!/usr/bin/env bash
# Builds every benchmark program twice, the vesk source with `vevez compile -O2`
# and its C twin with `clang -O2`, checks that both print the same checksum,
# runs them as whole processes in pairs (vesk then C, each pair back to back,
# so that a change of load touches both) and prints, per program, the median
# wall time of each with the spread of its runs (max - min, as a share of the
# median) and the ratio of the medians vesk/C. With CALLGRIND=1 it also counts
# the instructions of one run of each under valgrind's callgrind and prints
# their ratio, which the load of a shared machine does not move.
# Usage: bench/programs/ratio.sh [vevez binary] [runs] [programs...]
#   (default build/asan/bin/vevez, 7 runs, every program; use a Release build to measure)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
vevez=${1:-$root/build/asan/bin/vevez}
runs=${2:-7}
shift $(( $# > 2 ? 2 : $# ))
clang=$(command -v clang-19 || command -v clang)
work=$(mktemp -d "${TMPDIR:-/tmp}/vesk_bench_XXXXXX")
trap 'rm -rf "$work"' EXIT

wall_ns() {
  local start end
  start=$(date +%s%N)
  "$1" > /dev/null
  end=$(date +%s%N)
  echo $(( end - start ))
}

# "median spread" of a file of wall times in ns: seconds, and percent of the median.
summary() {
  sort -n "$1" | awk '{ t[NR] = $1 } END {
    m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "%.3f %.0f", m / 1e9, 100 * (t[NR] - t[1]) / m }'
}

# Instructions of one run under callgrind.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 > /dev/null |
    awk '/Collected :/ { print $NF }'
}

header="%-10s %9s %7s %9s %7s %7s"
[ "${CALLGRIND:-0}" = 1 ] && header="$header %9s"
# shellcheck disable=SC2059
printf "$header\n" program vesk_s spread c_s spread ratio $([ "${CALLGRIND:-0}" = 1 ] && echo instr)
if [ "$#" -gt 0 ]; then
  sources=()
  for name in "$@"; do sources+=("$here/$name.vesk"); done
else
  sources=("$here"/*.vesk)
fi
for src in "${sources[@]}"; do
  name=$(basename "$src" .vesk)
  "$vevez" compile -O2 "$src" -o "$work/$name" 2> "$work/$name.log" || { cat "$work/$name.log"; exit 1; }
  "$clang" -O2 "$here/$name.c" -o "$work/${name}_c" -lm
  if [ "$("$work/$name")" != "$("$work/${name}_c")" ]; then
    echo "$name: the vesk and C checksums differ" >&2
    exit 1
  fi
  : > "$work/v.times"
  : > "$work/c.times"
  for _ in $(seq "$runs"); do
    wall_ns "$work/$name" >> "$work/v.times"
    wall_ns "$work/${name}_c" >> "$work/c.times"
  done
  read -r v vs <<< "$(summary "$work/v.times")"
  read -r c cs <<< "$(summary "$work/c.times")"
  line=$(printf "%-10s %9s %6s%% %9s %6s%% %7s" "$name" "$v" "$vs" "$c" "$cs" \
    "$(awk -v v="$v" -v c="$c" 'BEGIN { printf "%.2f", v / c }')")
  if [ "${CALLGRIND:-0}" = 1 ]; then
    vi=$(instructions "$work/$name")
    ci=$(instructions "$work/${name}_c")
    line="$line $(awk -v v="${vi//,/}" -v c="${ci//,/}" 'BEGIN { printf "%9.2f", v / c }')"
  fi
  echo "$line"
done
