#!/usr/bin/env bash
# Times a whole command R times: median and spread of the wall-clock time, the
# median processor time (user + system: on a loaded machine the wall clock also
# counts the waits for a core) and the median peak resident memory.
#   bench/whole_process.sh R command args...
set -euo pipefail
runs=$1
shift
stats=$(mktemp)
trap 'rm -f "$stats"' EXIT
times=()
cpu=()
rss=()
for _ in $(seq "$runs"); do
  t0=$EPOCHREALTIME
  /usr/bin/time -o "$stats" -f '%M %U %S' "$@" > /dev/null 2>&1 || true
  t1=$EPOCHREALTIME
  times+=("$(echo "$t1 - $t0" | bc -l)")
  read -r kib user sys < <(tail -1 "$stats")
  rss+=("$kib")
  cpu+=("$(echo "$user + $sys" | bc -l)")
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
lo=$(printf '%s\n' "${times[@]}" | sort -g | head -1)
hi=$(printf '%s\n' "${times[@]}" | sort -g | tail -1)
printf 'wall: median %.3f s (spread %.3f-%.3f s); cpu: median %.2f s; peak RSS %s KiB; %s runs\n' \
  "$(median "${times[@]}")" "$lo" "$hi" "$(median "${cpu[@]}")" "$(median "${rss[@]}")" "$runs"
