# Transitive and cyclic graphs settle on one package per name; the
# resolver's own messages.
package leaf
package mid mid/src/lib.vesk x
rm -rf "$WORK/src/mid/mid"
write mid src/lib.vesk 'export fun mid_version() : int { return 2 }'
write mid vesk.toml "[package]
name = \"mid\"

[dependencies]
leaf = { git = \"$(url leaf)\" }"
commit mid "depends on leaf"
package ping
package pong
write ping vesk.toml "[dependencies]
pong = { git = \"$(url pong)\" }"
commit ping "needs pong"
write pong vesk.toml "[dependencies]
ping = { git = \"$(url ping)\" }"
commit pong "needs ping"

# zeta sorts last, so it is installed first; the lock lists alpha first.
project app "zeta = { git = \"$(url mid)\" }" "alpha = { git = \"$(url ping)\" }"
at app run vevez install
show app/vesk.lock

# The same name from two git URLs.
project two "leaf = { git = \"$(url ping)\" }" "a = { git = \"$(url mid)\" }"
at two run vevez install

# A path package is used; a later git request for its name is not compared.
mkdir -p local/leaf/src
echo 'export fun leaf_version() : int { return 9 }' > local/leaf/src/lib.vesk
project paths 'leaf = { path = "../local/leaf" }' "a = { git = \"$(url mid)\" }"
at paths run vevez install

# Requirements that no tag meets: one re-installation with both, then the
# conflict, naming each requester.
package json
tag json 1.0.0 1.4.0
package wants2
write wants2 vesk.toml "[dependencies]
json = { git = \"$(url json)\", version = \"^2\" }"
commit wants2 "wants json 2"
tag wants2 1.0.0
project conflict "json = { git = \"$(url json)\", version = \"^1\" }" "a = { git = \"$(url wants2)\" }"
at conflict run vevez install

# A tag pin that a later requirement rejects: installing it again cannot
# change the tag, so the resolution stops rather than locking what the other
# package refused.
project pinned "json = { git = \"$(url json)\", tag = \"1.0.0\" }" "a = { git = \"$(url wants2)\" }"
at pinned run vevez install
