#!/usr/bin/env bash
# Builds every benchmark program twice, the vesk source with `vevez compile -O2`
# and its C twin with `clang -O2`, checks that both print the same checksum,
# runs each as a whole process several times and prints, per program, the
# median wall time of each with the spread of its runs (max - min, as a share
# of the median) and the ratio of the medians vesk/C.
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

# "median spread" of $runs wall times of a program: seconds, and percent of the median.
time_runs() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$1" > /dev/null
    end=$(date +%s%N)
    times+=($(( end - start )))
  done
  printf "%s\n" "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END {
    m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "%.3f %.0f", m / 1e9, 100 * (t[NR] - t[1]) / m }'
}

printf "%-10s %9s %7s %9s %7s %7s\n" program vesk_s spread c_s spread ratio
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
  read -r v vs <<< "$(time_runs "$work/$name")"
  read -r c cs <<< "$(time_runs "$work/${name}_c")"
  printf "%-10s %9s %6s%% %9s %6s%% %7s\n" "$name" "$v" "$vs" "$c" "$cs" \
    "$(awk -v v="$v" -v c="$c" 'BEGIN { printf "%.2f", v / c }')"
done
