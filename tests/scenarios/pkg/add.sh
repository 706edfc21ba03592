# add: every source form and suffix, then the lock; vesk.toml byte for byte.
package json
tag json v1.0.0 1.2.0 v1.2
write json src/lib.vesk 'export fun json_version() : int { return 2 }'
commit json "two"
tag json 2.0.0
package owner/tool
tag owner/tool v1.0.0
git config --global --add url."file://$WORK/remote/".insteadOf "git@git.example.test:"
registry index/tools/json.toml "name = \"tools/json\"
git = \"$(url json)\"" index/_aliases.toml 'json = "tools/json"'

mkdir app
at app run vevez add
at app run vevez add --help
at app run vevez add x --help
ls -A app

# Outside a project: vesk.toml and deps/ are made here.
at app run vevez add tools/json@^1
show app/vesk.toml app/vesk.lock
at app run vevez add tools/json@1.2.0 "git@git.example.test:owner/tool.git"
show app/vesk.toml
at app run vevez add "https://git.example.test/json.git@v1.2" git.example.test/owner/tool/
show app/vesk.toml
at app run vevez add json@latest
show app/vesk.toml
at app run vevez add "tools/json@>=1.0, <2"
grep '^json' app/vesk.toml
cat app/deps/json/src/lib.vesk
at app run vevez add tools/json
grep '^json' app/vesk.toml
cat app/deps/json/src/lib.vesk
