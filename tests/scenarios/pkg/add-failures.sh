# A failing add puts vesk.toml back as it was, or removes what it made.
package json
tag json v1.0.0

mkdir outside
at outside run vevez add "https://git.example.test/nothing.git"
ls -A outside

project app "json = { git = \"$(url json)\", tag = \"v1.0.0\" }"
echo '# a comment' >> app/vesk.toml
cp app/vesk.toml before.toml
check() { cmp -s before.toml app/vesk.toml && echo "vesk.toml unchanged" || { echo "vesk.toml changed:"; cat app/vesk.toml; }; }
# An unknown scheme is taken for a host and path (git is told where to find it here).
git config --global --add url."file://$WORK/remote/unknown/".insteadOf "https://ftp://"
for source in "" "   " word a/b/c "ftp://git.example.test/x" "$(url json)@v9" "file:///x/.." "./missing" \
  "tools/json"; do
  at app run vevez add "$source"
  check
done
# The second source fails: the line of the first goes too.
at app run vevez add "$(url json)@v1.0.0" nowhere
check
# Texts that would not read back are refused by the manifest editor.
at app run vevez add 'https://git.example.test/a"b.git'
check
