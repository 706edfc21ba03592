# publish checks a package and writes the index entry to add to the registry.
run vevez publish -h
# Outside a package and outside a repository.
mkdir empty
at empty run vevez publish

manifest='[package]
name = "mypkg"
version = "1.2.0"'
package Ada/mypkg vesk.toml "$manifest" src/lib.vesk 'export fun answer() : int {
    return 42
}'
pkg=$WORK/src/Ada/mypkg
git -C "$pkg" remote set-url origin "$(url Ada/mypkg)"
# No tag yet, then a tag that is not pushed.
at "$pkg" run vevez publish
quiet git -C "$pkg" tag v1.2.0
at "$pkg" run vevez publish
quiet git -C "$pkg" push -q origin --tags
# Every check passes; the owner comes from the origin URL.
at "$pkg" run vevez publish
show tmp/ada-mypkg-entry.toml
git -C "$pkg" status --porcelain
# --owner: used as it stands; upper case is refused; without a value it is no owner.
at "$pkg" run vevez publish --owner ada-tools
show tmp/ada-tools-mypkg-entry.toml
at "$pkg" run vevez publish --owner Ada
at "$pkg" run vevez publish --owner --verbose
at "$pkg" run vevez publish --owner

# Uncommitted changes and a failing type check.
printf 'export fun answer() : int {\n    return "no"\n}\n' > "$pkg/src/lib.vesk"
at "$pkg" run vevez publish
quiet git -C "$pkg" checkout -- src/lib.vesk
# Dependencies that are not installed: not type-checked, and no failure.
cp "$pkg/vesk.toml" saved.toml
printf '%s\n\n[dependencies]\nother = { git = "https://git.example.test/other.git" }\n' "$manifest" > "$pkg/vesk.toml"
quiet git -C "$pkg" commit -qam deps
at "$pkg" run vevez publish
quiet git -C "$pkg" reset -q --hard HEAD~1

# No origin; an origin whose path names no owner (a host before the name).
quiet git -C "$pkg" remote remove origin
at "$pkg" run vevez publish
quiet git init -q --bare git.example.test/mypkg.git
quiet git -C "$pkg" remote add origin "$WORK/git.example.test/mypkg.git"
quiet git -C "$pkg" push -q origin HEAD:refs/heads/main --tags
at "$pkg" run vevez publish

# Credentials in the origin stay out of the entry and the output; so do those
# of VESK_REGISTRY. The origin is served over HTTP (git's plain-file protocol)
# from this directory on a private port.
quiet git -C remote/Ada/mypkg.git update-server-info
python3 -u -m http.server --bind 127.0.0.1 --directory "$WORK/remote" 0 > server.out 2> server.log &
server=$!
trap 'kill $server 2> /dev/null' EXIT
for _ in $(seq 300); do grep -qs ' port [0-9]' server.out && break; sleep 0.1; done
port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' server.out)
git -C "$pkg" remote set-url origin "http://ada:token@127.0.0.1:$port/Ada/mypkg.git"
VESK_REGISTRY="https://ada:secret@git.example.test/registry.git" at "$pkg" run vevez publish |
  sed "s/127.0.0.1:$port/127.0.0.1:PORT/g"
show tmp/ada-mypkg-entry.toml | sed "s/127.0.0.1:$port/127.0.0.1:PORT/g"
kill $server
# A local path as origin is kept as git prints it.
git -C "$pkg" remote set-url origin "$WORK/remote/Ada/mypkg.git"
at "$pkg" run vevez publish
show tmp/ada-mypkg-entry.toml
# An origin that would not read back from the entry.
mkdir -p "remote/we#ird" && cp -r remote/Ada/mypkg.git "remote/we#ird/"
git -C "$pkg" remote set-url origin "$WORK/remote/we#ird/mypkg.git"
at "$pkg" run vevez publish --owner ada
git -C "$pkg" remote set-url origin "$(url Ada/mypkg)"

# The entry file: a link planted at its name is replaced, not written
# through; a directory there is refused.
rm tmp/ada-mypkg-entry.toml
echo precious > victim
ln -s "$WORK/victim" tmp/ada-mypkg-entry.toml
at "$pkg" run vevez publish > /dev/null
cat victim
[ -L tmp/ada-mypkg-entry.toml ] || echo "the entry file is a file of its own"
rm tmp/ada-mypkg-entry.toml && mkdir tmp/ada-mypkg-entry.toml
at "$pkg" run vevez publish
