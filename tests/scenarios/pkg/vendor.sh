# add of a local directory: vendored into deps/NAME, named by its own
# manifest, relative to the project root; each way a copy could go wrong.
mkdir -p lib/src lib/.git lib/target outside
echo 'export fun lib_version() : int { return 1 }' > lib/src/lib.vesk
printf '[package]\nname = "mylib"\nversion = "0.3.0"\n' > lib/vesk.toml
echo x > lib/.git/HEAD
echo x > lib/target/junk
echo x > lib/.vesk
echo secret > outside/key
ln -s ../../outside/key lib/src/key
ln -s lib.vesk lib/src/alias.vesk
ln -s missing lib/src/broken
ln -s .. lib/src/up
ln -s . lib/src/loop
mkfifo lib/src/pipe
project app
mkdir -p app/sub
at app/sub run vevez add ../lib
show app/vesk.toml app/vesk.lock
find app/deps | sort
readlink app/deps/mylib/src/alias.vesk app/deps/mylib/src/loop

# A second add replaces the copy whole: a deleted file does not survive.
rm lib/src/alias.vesk
echo '// more' >> lib/src/lib.vesk
at app run vevez add ../lib
find app/deps | sort

# The copy itself, and a link to the source, are not copied again.
at app run vevez add ./deps/mylib
rm -r app/deps/mylib
ln -s ../../lib app/deps/mylib
at app run vevez add ../lib
readlink app/deps/mylib

# A link at deps/NAME to somewhere else is replaced, not written through.
rm app/deps/mylib
ln -s ../../outside app/deps/mylib
at app run vevez add ../lib
ls -A outside
[ -L app/deps/mylib ] || echo "deps/mylib is a directory of its own"

# A source holding the project, a directory that is no package, a name that
# is no file name.
mkdir -p inner/proj && printf '[package]\nname = "proj"\n' > inner/proj/vesk.toml
printf '[package]\nname = "inner"\n' > inner/vesk.toml
mkdir -p inner/src && echo 'export fun f() : int { return 1 }' > inner/src/lib.vesk
at inner/proj run vevez add ..
mkdir -p nolib
at app run vevez add ../nolib
mkdir -p evil/src && echo 'export fun f() : int { return 1 }' > evil/src/lib.vesk
printf '[package]\nname = "../../escape"\n' > evil/vesk.toml
at app run vevez add ../evil
ls -A app/deps inner/proj
