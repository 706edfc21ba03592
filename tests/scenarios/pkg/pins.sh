# Every kind of pin installs, and the lock records each byte for byte; a
# second install runs no clone, fetch or checkout.
package json
tag json v1.2
first=$(rev json)
write json src/lib.vesk 'export fun json_version() : int {
    return 2
}'
commit json "second"
tag json nightly v1.3.0
package util
mkdir -p app/deps/vend/src
echo 'export fun vend() : int { return 3 }' > app/deps/vend/src/lib.vesk
project app \
  "by-tag = { git = \"$(url json)\", tag = \"v1.2\" }" \
  "by-word = { git = \"$(url json)\", tag = \"nightly\" }" \
  "by-rev = { git = \"$(url json)\", rev = \"${first:0:10}\" }" \
  "by-branch = { git = \"$(url json)\", branch = \"main\" }" \
  "by-version = { git = \"$(url json)\", version = \"~1.2\" }" \
  "by-head = { git = \"$(url json)\" }" \
  "util = { path = \"../src/util\" }" \
  'vend = "1.0"'
at app run vevez install
show app/vesk.lock
ls app/deps
cat app/deps/by-tag/src/lib.vesk app/deps/by-word/src/lib.vesk
echo "mirrors: $(ls "$HOME/.vesk/cache" | wc -l)"
# Tag, rev and version pins come from the lock; a branch and HEAD are worked
# out again, which fetches, but the trees are kept.
at app traced vevez install
# What is installed is what `pkg:` imports reach.
cat > app/main.vesk << 'SRC'
import { json_version } from "pkg:by-tag"
import { vend } from "pkg:vend"

fun main() {
    println(json_version() + vend())
}
SRC
at app run vevez check main.vesk
