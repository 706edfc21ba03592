# Names, paths, URLs and revisions that come from a manifest are checked
# before git or the file system sees them.
mkdir -p victim && echo "keep me" > victim/file
package evil
write evil vesk.toml '[dependencies]
"../../victim" = "1.0"
../../victim = { path = "src" }'
commit evil "names outside deps"
project app "evil = { git = \"$(url evil)\" }"
at app run vevez install
cat victim/file
ls app/deps

# Paths in a fetched package are its own: joined to it, and kept inside it.
package inner
write inner helper/src/lib.vesk 'export fun helper() : int { return 1 }'
write inner vesk.toml '[dependencies]
helper = { path = "helper" }'
commit inner "a helper inside"
project good "inner = { git = \"$(url inner)\" }"
at good run vevez install
grep -A2 'name = "helper"' good/vesk.lock
n=0
for path in ../../victim /etc helper/../..; do
  n=$((n + 1))
  package "out$n"
  write "out$n" vesk.toml "[dependencies]
helper = { path = \"$path\" }"
  commit "out$n" "a path out"
  project bad "pkg = { git = \"$(url "out$n")\" }"
  at bad run vevez install
done

# A URL that git would read as an option, and revisions that look like options.
project dash 'x = { git = "-uhoh" }'
at dash run vevez install
package json
for pin in 'tag = "--output=owned"' 'rev = "--all"' 'branch = "-h"'; do
  project opt "json = { git = \"$(url json)\", $pin }"
  at opt run vevez install
done
ls opt
project bare 'json = "1.2"'
at bare run vevez install
