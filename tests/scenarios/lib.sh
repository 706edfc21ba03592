# Helpers of the scenario scripts (sourced before each one, in $WORK).

# run CMD...: prints "$ CMD", then what it wrote on standard error (each line
# after "2> "), then its standard output, then "[exit N]" when N is not 0.
run() {
  echo "\$ $*"
  "$@" > "$WORK/.out" 2> "$WORK/.err"
  local status=$?
  sed 's/^/2> /' "$WORK/.err"
  cat "$WORK/.out"
  [ "$status" -eq 0 ] || echo "[exit $status]"
  return 0
}

# traced CMD...: run, then the git command lines it ran, each after "git: ".
traced() {
  : > "$WORK/.gitlog"
  VEVEZ_SCENARIO_GITLOG="$WORK/.gitlog" run "$@"
  sed 's/^/git: /' "$WORK/.gitlog"
}

# at DIR CMD...: CMD (usually run or traced) in DIR.
at() {
  local dir=$1
  shift
  (cd "$dir" && "$@")
}

# show FILE...: prints each file under a "--- name" line.
show() {
  local f
  for f in "$@"; do
    if [ -e "$f" ]; then
      echo "--- $f"
      cat "$f"
    else
      echo "--- $f (missing)"
    fi
  done
}

# quiet CMD...: a setup step; its output is shown only when it fails, and
# then the scenario ends.
quiet() {
  if ! "$@" > "$WORK/.setup" 2>&1; then
    echo "setup failed: $*"
    cat "$WORK/.setup"
    exit 1
  fi
}

# url NAME: the URL of the bare repository $WORK/remote/NAME.git (the git
# configuration maps it there).
url() { echo "https://git.example.test/$1.git"; }

# package NAME [FILE TEXT]...: a work tree $WORK/src/NAME holding a package
# (src/lib.vesk exporting NAME_version, unless FILE TEXT pairs give the files),
# committed and pushed to the bare repository $WORK/remote/NAME.git.
package() {
  local name=$1
  shift
  local tree="$WORK/src/$name"
  quiet mkdir -p "$tree/src" "$(dirname "$WORK/remote/$name.git")"
  quiet git init -q --bare "$WORK/remote/$name.git"
  quiet git init -q "$tree"
  quiet git -C "$tree" remote add origin "file://$WORK/remote/$name.git"
  local base=${name##*/}
  if [ $# -eq 0 ]; then
    set -- src/lib.vesk "export fun ${base//-/_}_version() : int {
    return 1
}"
  fi
  while [ $# -ge 2 ]; do
    mkdir -p "$(dirname "$tree/$1")"
    printf '%s\n' "$2" > "$tree/$1"
    shift 2
  done
  commit "$name" "first"
}

# write NAME FILE TEXT: writes FILE (a line of TEXT) in the work tree of NAME.
write() {
  mkdir -p "$(dirname "$WORK/src/$1/$2")"
  printf '%s\n' "$3" > "$WORK/src/$1/$2"
}

# commit NAME MESSAGE: commits everything in the work tree of NAME and pushes it.
commit() {
  local tree="$WORK/src/$1"
  quiet git -C "$tree" add -A
  quiet git -C "$tree" commit -q -m "$2"
  quiet git -C "$tree" push -q origin HEAD:refs/heads/main
}

# tag NAME TAG...: tags the last commit of NAME and pushes the tags.
tag() {
  local name=$1 t
  shift
  for t in "$@"; do quiet git -C "$WORK/src/$name" tag "$t"; done
  quiet git -C "$WORK/src/$name" push -q origin --tags
}

# rev NAME [REV]: the full commit id of REV (HEAD) in the work tree of NAME.
rev() { git -C "$WORK/src/$1" rev-parse "${2:-HEAD}"; }

# project DIR [DEPENDENCY LINE]...: a project with those lines under [dependencies].
project() {
  local dir=$1
  shift
  mkdir -p "$dir"
  {
    printf '[package]\nname = "%s"\nversion = "0.1.0"\n\n[dependencies]\n' "$(basename "$dir")"
    local line
    for line in "$@"; do printf '%s\n' "$line"; done
  } > "$dir/vesk.toml"
}

# registry ENTRY-PATH TEXT...: puts index files (path, text pairs) into the
# registry repository $WORK/remote/registry.git and sets VESK_REGISTRY to it.
registry() {
  if [ ! -d "$WORK/src/registry" ]; then
    package registry README "the index"
  fi
  while [ $# -ge 2 ]; do
    write registry "$1" "$2"
    shift 2
  done
  commit registry "entries"
  export VESK_REGISTRY
  VESK_REGISTRY=$(url registry)
}
