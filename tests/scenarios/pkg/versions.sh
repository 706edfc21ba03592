# Version requirements over many tags: the highest that fits wins, a changed
# requirement no longer takes the lock, and nothing fitting explains itself.
package json
tag json 0.9.0
write json src/lib.vesk 'export fun json_version() : int { return 10 }'
commit json "one"
tag json v1.0.0 1.0.0 release-2
write json src/lib.vesk 'export fun json_version() : int { return 14 }'
commit json "one four"
tag json 1.4.0
write json src/lib.vesk 'export fun json_version() : int { return 110 }'
commit json "one ten"
tag json v1.10.0 2.0.0-beta.1
package bare
J=$(url json)
project app "json = { git = \"$J\", version = \"^1\" }" "pre = { git = \"$J\", version = \">=2.0.0-beta\" }"
at app run vevez install
grep -A2 'name = "json"' app/vesk.lock
cat app/deps/json/src/lib.vesk
project app "json = { git = \"$J\", version = \"~1.4\" }" "pre = { git = \"$J\", version = \">=2.0.0-beta\" }"
at app run vevez install
cat app/deps/json/src/lib.vesk
project app "json = { git = \"$J\", version = \"^3\" }"
at app run vevez install
project app "json = { git = \"$J\", version = \"1.x\" }"
at app run vevez install
project app "bare = { git = \"$(url bare)\", version = \"*\" }"
at app run vevez install
