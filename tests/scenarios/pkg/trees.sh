# What is in deps/ must be what the lock says; the lock keeps only what the
# graph reaches; failures are never silent.
package json
tag json v1.0.0
project app "json = { git = \"$(url json)\", tag = \"v1.0.0\" }"
at app run vevez install
cp app/vesk.lock lock.good

# A kept tree edited by hand.
echo '// edited' >> app/deps/json/src/lib.vesk
at app run vevez install
# A fresh checkout that does not match the locked integrity.
rm -rf app/deps/json
sed -i 's/^integrity = "sha256:[0-9a-f]*"/integrity = "sha256:0000000000000000000000000000000000000000000000000000000000000000"/' app/vesk.lock
at app run vevez install
ls -a app/deps
cp lock.good app/vesk.lock

# The same name from another repository is another package: its commit is
# worked out, not taken from the lock.
package json2 src/lib.vesk 'export fun json_version() : int { return 22 }'
tag json2 v1.0.0
project app "json = { git = \"$(url json2)\", tag = \"v1.0.0\" }"
at app run vevez install
cat app/deps/json/src/lib.vesk

# Packages that only a rejected version brought in leave the lock.
package helper
package versions
write versions vesk.toml ''
commit versions "no dependencies"
tag versions 1.0.0
write versions vesk.toml "[dependencies]
helper = { git = \"$(url helper)\" }"
commit versions "needs helper"
tag versions 2.0.0
package a-lib
write a-lib vesk.toml "[dependencies]
versions = { git = \"$(url versions)\", version = \"^1\" }"
commit a-lib "wants versions 1"
project graph "versions = { git = \"$(url versions)\", version = \">=1\" }" "a-lib = { git = \"$(url a-lib)\" }"
at graph run vevez install

# A mirror whose fetch fails is used as it was, with a warning.
project stale "json = { git = \"$(url json)\", branch = \"main\" }"
at stale run vevez install
mv remote/json.git remote/json-gone.git
at stale run vevez install
mv remote/json-gone.git remote/json.git

# A mirror left without HEAD (an interrupted clone) is cloned again.
for mirror in "$HOME"/.vesk/cache/json-*.git; do
  [ "$(git --git-dir "$mirror" config remote.origin.url)" = "$(url json)" ] && rm -f "$mirror/HEAD"
done
at stale run vevez install
ls "$HOME/.vesk/cache"

# A registry mirror that git cannot read is reported, not taken for a missing entry.
registry index/tools/json.toml "name = \"tools/json\"
git = \"$(url json)\""
project reg 'json = { registry = "tools/json" }'
at reg run vevez install
echo "ref: refs/heads/gone" > "$(ls -d "$HOME"/.vesk/cache/registry-*.git)/HEAD"
at reg run vevez install

# No "+" line for a checkout that failed.
project blocked "json = { git = \"$(url json)\" }"
echo "a file" > blocked/deps
at blocked run vevez install
