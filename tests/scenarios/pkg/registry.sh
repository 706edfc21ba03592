# Registry packages: an entry names the repository, a plain name goes through
# the alias file; the registry mirror is updated once per command; each way a
# lookup fails.
package json
tag json v1.0.0
write json src/lib.vesk 'export fun json_version() : int { return 2 }'
commit json "two"
tag json v2.0.0
registry index/tools/json.toml "name = \"tools/json\"
git = \"$(url json)\"
description = \"JSON for vesk\"" \
  index/tools/broken.toml 'name = "tools/broken"' \
  index/_aliases.toml '# plain names
json = "tools/json"
bad = "Tools/Bad"'
project app 'json = { registry = "tools/json", version = "^1" }' 'plain = { registry = "json" }'
at app traced vevez install
show app/vesk.lock
# Nothing changed: the registry is fetched again, the packages are not.
at app traced vevez install

for dep in '{ registry = "yaml" }' '{ registry = "bad" }' '{ registry = "tools/yaml" }' '{ registry = "tools/broken" }'; do
  project err "x = $dep"
  at err run vevez install
done

# A registry that cannot be reached on first use, and one that is gone after
# it was fetched once.
project far 'x = { registry = "tools/json" }'
VESK_REGISTRY="file://$WORK/nowhere.git" at far run vevez install
mv remote/registry.git remote/registry-moved.git
at app run vevez install
