# search lists the registry entries that a term finds.
# The registry cannot be reached.
run vevez search json
# An empty registry: the alias file is no package.
registry index/_aliases.toml 'json = "tools/json"'
run vevez search
# One entry; a broken one is skipped with a warning and not counted.
registry index/tools/json.toml 'name = "tools/json"
git = "https://git.example.test/json.git"
description = "Reads and writes JSON"' index/bad/broken.toml 'not an entry' index/bad/noname.toml 'git = "x"'
run vevez search nothing-here
# Entries at any depth under index/; other paths are left out.
registry index/tools/yaml.toml 'name = "tools/yaml"
git = "https://git.example.test/yaml.git"' \
  index/deep/er/still/deeper.toml 'name = "deep/a-rather-long-name"
git = "https://git.example.test/deep.git"
description = "Found at any depth"' \
  index/web/Unicode.toml 'name = "web/grüße"
git = "https://git.example.test/u.git"
description = "Ünicode Straße"' \
  index/old_aliases/hidden.toml 'name = "hidden/alias-path"
git = "https://git.example.test/h.git"' \
  index/tools/notes.txt 'name = "hidden/not-toml"
git = "https://git.example.test/h.git"' \
  outside/x.toml 'name = "hidden/outside"
git = "https://git.example.test/h.git"'
run vevez search
# Upper case finds lower case; a term only in a description; flags before the term.
run vevez search JSON
run vevez search depth
run vevez search ÜNICODE
run vevez search -x --long YAML later words
run vevez search "" ignored
run vevez search nothing-here
# The registry URL is shown without its credentials.
git config --global --add url."file://$WORK/remote/".insteadOf "https://ada:secret@git.example.test/"
VESK_REGISTRY="https://ada:secret@git.example.test/registry.git" run vevez search nothing-here
