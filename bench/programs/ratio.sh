#!/usr/bin/env bash
# Builds every benchmark program twice, the vesk source with `vevez compile -O2`
# and its C twin with `clang -O2`, checks that both print the same checksum,
# runs each as a whole process several times and prints the best times and the
# ratio vesk/C per program.
# Usage: bench/programs/ratio.sh [vevez binary] [runs]   (default build/asan/bin/vevez, 5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
vevez=${1:-$root/build/asan/bin/vevez}
runs=${2:-5}
clang=$(command -v clang-19 || command -v clang)
work=$(mktemp -d "${TMPDIR:-/tmp}/vesk_bench_XXXXXX")
trap 'rm -rf "$work"' EXIT

# The best wall time of $runs runs of a program, in seconds.
best_time() {
  local best=""
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$1" > /dev/null
    end=$(date +%s%N)
    local t=$(( end - start ))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

printf "%-10s %9s %9s %7s\n" program vesk_s c_s ratio
for src in "$here"/*.vesk; do
  name=$(basename "$src" .vesk)
  "$vevez" compile -O2 "$src" -o "$work/$name" 2> "$work/$name.log" || { cat "$work/$name.log"; exit 1; }
  "$clang" -O2 "$here/$name.c" -o "$work/${name}_c" -lm
  if [ "$("$work/$name")" != "$("$work/${name}_c")" ]; then
    echo "$name: the vesk and C checksums differ" >&2
    exit 1
  fi
  v=$(best_time "$work/$name")
  c=$(best_time "$work/${name}_c")
  printf "%-10s %9s %9s %7s\n" "$name" "$v" "$c" "$(awk -v v="$v" -v c="$c" 'BEGIN { printf "%.2f", v / c }')"
done
