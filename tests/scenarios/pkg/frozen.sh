# --frozen: the lock must already be right.
package json
tag json v1.0.0
mkdir -p local/util/src
echo 'export fun util() : int { return 1 }' > local/util/src/lib.vesk

# Without a lock: a path dependency resolves, then the missing lock fails; a
# git dependency fails at once.
project paths 'util = { path = "../local/util" }'
at paths run vevez install --frozen
project app "json = { git = \"$(url json)\", tag = \"v1.0.0\" }" "head = { git = \"$(url json)\" }" \
  'util = { path = "../local/util" }'
at app run vevez install --frozen
at app run vevez install
cp app/vesk.lock lock.before

# With the lock, every pin takes its commit, unpinned ones too; any other
# argument is ignored.
at app traced vevez install --frozen-lockfile json
cmp lock.before app/vesk.lock && echo "vesk.lock unchanged"

# A deleted tree is checked out again from the locked commit.
rm -rf app/deps/json
at app run vevez install --frozen
cat app/deps/json/src/lib.vesk

# A changed path package changes its integrity; a changed tag is not what was locked.
echo '// more' >> local/util/src/lib.vesk
at app run vevez install --frozen
project app "json = { git = \"$(url json)\", tag = \"v2.0.0\" }" "head = { git = \"$(url json)\" }" \
  'util = { path = "../local/util" }'
at app run vevez install --frozen
cmp lock.before app/vesk.lock && echo "vesk.lock unchanged"

at app run vevez install -h
at app run vevez i --help
