#!/usr/bin/env bash
# Figures of the package commands on generated fixtures, local repositories
# only (file:// URLs, no network):
#   bench/pkg.sh BIN [tree|versions|install|add|search|publish|all] [--runs R]
# BIN holds vevez and vevez_bench_pkg (a Release build). Each figure gives the
# median and the spread of R runs of the wall-clock time, the load average
# while they ran, and where it matters how many git processes one run starts.
# Everything runs in a scratch directory (its own HOME and TMPDIR, a fixed git
# identity) that is deleted at the end.
#   tree      tree_hash over 10,000 files and 200 MB, next to sha256sum over them
#   versions  highest_matching_version over 10,000 tags and five requirements
#   install   vevez install of 50 registry packages: cold, again, with only the cache kept
#   add       vevez add ../big (5,000 files, 50 MB), next to cp -r of the tree
#   search    vevez search over a registry of 2,000 entries
#   publish   vevez publish of a small package, and its type check and git queries alone
set -euo pipefail
bin=$(cd "$1" && pwd)
shift
what=all
runs=5
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    *) what=$1; shift ;;
  esac
done
vevez=$bin/vevez

work=$(mktemp -d "${TMPDIR:-/tmp}/vevez-bench-pkg-XXXXXX")
work=$(cd "$work" && pwd -P)
trap 'chmod -R u+rwx "$work" 2> /dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/tmp" "$work/count"
real_git=$(command -v git)
# On PATH only while git processes are counted.
cat > "$work/count/git" << WRAPPER
#!/bin/sh
printf '%s\n' "\$*" >> "$work/gitlog"
exec "$real_git" "\$@"
WRAPPER
chmod +x "$work/count/git"
for name in VESK_HOME VESK_STD GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE GIT_CONFIG XDG_CONFIG_HOME XDG_CACHE_HOME; do
  unset "$name"
done
export HOME="$work/home" TMPDIR="$work/tmp" GIT_CONFIG_NOSYSTEM=1 LC_ALL=C
export GIT_AUTHOR_NAME="Ada Tester" GIT_AUTHOR_EMAIL="ada@example.test" GIT_AUTHOR_DATE="2024-01-02T03:04:05Z"
export GIT_COMMITTER_NAME="Ada Tester" GIT_COMMITTER_EMAIL="ada@example.test" GIT_COMMITTER_DATE="2024-01-02T03:04:05Z"
export VESK_REGISTRY="file://$work/no-registry.git"
git config --global init.defaultBranch main
git config --global advice.detachedHead false
cd "$work"

load() { cut -d' ' -f1 /proc/loadavg; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

# figure NAME SETUP CMD...: SETUP (a shell text, not timed) then CMD, $runs
# times. With BYTES set, also MB/s at the median.
figure() {
  local name=$1 setup=$2 times=() t0 t1 l0 i
  shift 2
  l0=$(load)
  for ((i = 0; i < runs; i++)); do
    eval "$setup"
    t0=$EPOCHREALTIME
    if ! "$@" > "$work/.out" 2> "$work/.err"; then
      echo "$name: failed: $*"
      cat "$work/.err"
      exit 1
    fi
    t1=$EPOCHREALTIME
    times+=("$(echo "$t1 - $t0" | bc -l)")
  done
  local m lo hi
  m=$(median "${times[@]}")
  lo=$(printf '%s\n' "${times[@]}" | sort -g | head -1)
  hi=$(printf '%s\n' "${times[@]}" | sort -g | tail -1)
  printf '%-34s median %7.3f s (%.3f-%.3f s), %d runs, load %s-%s' "$name" "$m" "$lo" "$hi" "$runs" "$l0" "$(load)"
  [ -n "${BYTES:-}" ] && printf ', %.1f MB/s' "$(echo "$BYTES / 1000000 / $m" | bc -l)"
  echo
}

# gits SETUP CMD...: after SETUP, how many git processes one run of CMD starts.
gits() {
  eval "$1"
  shift
  : > "$work/gitlog"
  PATH="$work/count:$PATH" "$@" > /dev/null 2>&1 || echo "  (that run failed)"
  # By subcommand, the options before it (-C DIR, --git-dir DIR ...) left out.
  echo "  git processes in one run: $(wc -l < "$work/gitlog")" \
    "$(awk '{ i = 1; while ($i ~ /^(-C|-c|--git-dir|--work-tree)$/) i += 2; print $i }' "$work/gitlog" | sort | uniq -c |
      awk '{ t = t (NR > 1 ? ", " : "(") $2 " " $1 } END { if (NR) print t ")" }')"
}

# files DIR COUNT BYTES: COUNT files of random bytes under DIR, BYTES in all,
# sizes spread around the mean, 100 to a directory.
files() {
  python3 - "$@" << 'PY'
import os, random, sys
root, count, total = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(1)
mean = total // count
sizes = [rng.randint(mean // 20, 2 * mean - mean // 20) for _ in range(count)]
scale = total / sum(sizes)
sizes = [int(size * scale) for size in sizes]
sizes[-1] += total - sum(sizes)
for i, size in enumerate(sizes):
    d = os.path.join(root, "d%03d" % (i // 100))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%05d.bin" % i), "wb") as f:
        f.write(rng.randbytes(size))
PY
}

# package NAME FILES [TAG...]: a package of FILES files (src/lib.vesk and small
# texts) committed and pushed to $work/remote/NAME.git, each TAG on a commit
# of its own.
package() {
  local name=$1 count=$2 tree=$work/src/$1 t n=0 i
  shift 2
  git init -q --bare "$work/remote/$name.git"
  git init -q "$tree"
  mkdir -p "$tree/src" "$tree/doc"
  for ((i = 1; i < count; i++)); do
    printf '%s, page %d of the notes\n' "$name" "$i" > "$tree/doc/note$i.txt"
  done
  git -C "$tree" remote add origin "file://$work/remote/$name.git"
  for t in "$@"; do
    n=$((n + 1))
    printf 'export fun %s_version() : int {\n    return %d\n}\n' "$name" "$n" > "$tree/src/lib.vesk"
    git -C "$tree" add -A
    git -C "$tree" commit -q -m "version $n"
    git -C "$tree" tag "$t"
  done
  git -C "$tree" push -q origin HEAD:refs/heads/main --tags
}

project() {
  mkdir -p "$work/$1"
  printf '[package]\nname = "%s"\nversion = "0.1.0"\n\n[dependencies]\n' "$1" > "$work/$1/vesk.toml"
}

run_tree() {
  echo "== tree_hash, 10,000 files and 200 MB (in the page cache)"
  files "$work/tree" 10000 200000000
  "$bin/vevez_bench_pkg" tree "$work/tree" --runs "$runs"
  echo "  load $(load)"
  local list=$work/tree-files
  find "$work/tree" -type f -print0 > "$list"
  BYTES=200000000 figure "sha256sum over the same files" "" xargs -0 -a "$list" sha256sum --
  rm -rf "$work/tree" "$list"
}

run_versions() {
  echo "== highest_matching_version"
  "$bin/vevez_bench_pkg" versions --tags 10000 --runs "$runs"
  echo "  load $(load)"
}

run_install() {
  echo "== vevez install, 50 registry packages of 20 files and 5 tags each, pinned by version"
  project app50
  local reg=$work/src/registry i
  git init -q --bare "$work/remote/registry.git"
  git init -q "$reg"
  mkdir -p "$reg/index/bench"
  for ((i = 0; i < 50; i++)); do
    package "p$i" 20 v1.0.0 v1.1.0 v1.2.0 v1.3.0 v2.0.0
    printf 'name = "bench/p%d"\ngit = "file://%s/remote/p%d.git"\n' "$i" "$work" "$i" > "$reg/index/bench/p$i.toml"
    printf 'p%d = { registry = "bench/p%d", version = "^1" }\n' "$i" "$i" >> "$work/app50/vesk.toml"
  done
  git -C "$reg" add -A
  git -C "$reg" commit -q -m entries
  git -C "$reg" push -q "file://$work/remote/registry.git" HEAD:refs/heads/main
  export VESK_REGISTRY="file://$work/remote/registry.git"
  cd "$work/app50"
  # shellcheck disable=SC2016 # setup texts, expanded when figure runs them
  local cold='rm -rf "$HOME/.vesk" deps vesk.lock' kept='rm -rf deps vesk.lock'
  figure "install, empty cache, no lock" "$cold" "$vevez" install
  gits "$cold" "$vevez" install
  figure "install again (warm)" "" "$vevez" install
  gits "" "$vevez" install
  figure "install, only the cache kept" "$kept" "$vevez" install
  gits "$kept" "$vevez" install
  cd "$work"
  export VESK_REGISTRY="file://$work/no-registry.git"
  rm -rf "$work/app50" "$work/src" "$work/remote" "$HOME/.vesk"
}

run_add() {
  echo "== vevez add ../big, 5,000 files and 50 MB"
  mkdir -p "$work/big/src"
  printf '[package]\nname = "big"\nversion = "1.0.0"\n' > "$work/big/vesk.toml"
  printf 'export fun big_version() : int {\n    return 1\n}\n' > "$work/big/src/lib.vesk"
  files "$work/big/data" 4998 50000000
  project app
  cp "$work/app/vesk.toml" "$work/app.toml"
  cd "$work/app"
  figure "vevez add ../big" 'rm -rf deps vesk.lock; cp ../app.toml vesk.toml' "$vevez" add ../big
  gits 'rm -rf deps vesk.lock; cp ../app.toml vesk.toml' "$vevez" add ../big
  figure "cp -r of the same tree" 'rm -rf ../copy' cp -r ../big ../copy
  cd "$work"
  rm -rf "$work/big" "$work/app" "$work/copy"
}

run_search() {
  echo "== vevez search, a registry of 2,000 entries"
  local reg=$work/src/registry i
  git init -q --bare "$work/remote/registry.git"
  git init -q "$reg"
  for ((i = 0; i < 2000; i++)); do
    local owner=owner$((i / 50)) name=pkg-$i
    mkdir -p "$reg/index/$owner"
    printf 'name = "%s/%s"\ngit = "https://git.example.test/%s/%s.git"\ndescription = "Package number %d of the benchmark"\n' \
      "$owner" "$name" "$owner" "$name" "$i" > "$reg/index/$owner/$name.toml"
  done
  printf 'pkg-1 = "owner0/pkg-1"\n' > "$reg/index/_aliases.toml"
  git -C "$reg" add -A
  git -C "$reg" commit -q -m entries
  git -C "$reg" push -q "file://$work/remote/registry.git" HEAD:refs/heads/main
  export VESK_REGISTRY="file://$work/remote/registry.git"
  # shellcheck disable=SC2016
  figure "search, no term, first use" 'rm -rf "$HOME/.vesk"' "$vevez" search
  figure "search, no term" "" "$vevez" search
  echo "  it lists $(grep -c "^  owner" "$work/.out") entries"
  gits "" "$vevez" search
  figure "search pkg-17" "" "$vevez" search pkg-17
  echo "  it lists $(grep -c '^  owner' "$work/.out") entries"
  export VESK_REGISTRY="file://$work/no-registry.git"
  rm -rf "$reg" "$work/remote/registry.git" "$HOME/.vesk"
}

run_publish() {
  echo "== vevez publish, a small package"
  local pkg=$work/src/mypkg
  git init -q --bare "$work/remote/mypkg.git"
  git init -q "$pkg"
  git -C "$pkg" remote add origin "file://$work/remote/mypkg.git"
  mkdir -p "$pkg/src"
  printf '[package]\nname = "mypkg"\nversion = "1.2.0"\n' > "$pkg/vesk.toml"
  printf 'export fun answer() : int {\n    return 42\n}\n' > "$pkg/src/lib.vesk"
  git -C "$pkg" add -A
  git -C "$pkg" commit -q -m first
  git -C "$pkg" tag v1.2.0
  git -C "$pkg" push -q origin HEAD:refs/heads/main --tags
  cd "$pkg"
  # A file:// origin names no owner.
  figure "publish" "" "$vevez" publish --owner ada
  gits "" "$vevez" publish --owner ada
  figure "  its type check alone" "" "$vevez" check src/lib.vesk
  # The git queries publish ran, as it ran them (no argument holds a blank).
  cp "$work/gitlog" "$work/queries"
  queries() {
    local line
    while read -r line; do
      # shellcheck disable=SC2086
      git $line > /dev/null || return 1
    done < "$work/queries"
  }
  figure "  its git queries alone" "" queries
  cd "$work"
  rm -rf "$work/src" "$work/remote"
}

case $what in
  all) run_tree; run_versions; run_install; run_add; run_search; run_publish ;;
  tree | versions | install | add | search | publish) "run_$what" ;;
  *) echo "bench/pkg.sh: unknown figure $what" >&2; exit 2 ;;
esac
