# Credentials in a URL stay out of vesk.lock and out of every message; git
# asks no password when no one could type one.
package json
tag json v1.0.0
with_secret="file://ada:s3cret@localhost$WORK/remote/json.git"
project app "json = { git = \"$with_secret\", tag = \"v1.0.0\" }"
at app run vevez install
grep source app/vesk.lock
project missing "x = { git = \"file://ada:s3cret@localhost$WORK/remote/nothing.git\" }"
at missing run vevez install
project two "json = { git = \"$with_secret\" }" "a = { git = \"$(url a)\" }"
package a
write a vesk.toml "[dependencies]
json = { git = \"https://bob:t0ken@example.invalid/json.git\" }"
commit a "json elsewhere"
at two run vevez install
grep -r s3cret "$WORK/app" "$WORK/two" --include=vesk.lock || echo "no secret in any lock"

# git runs with prompts off when standard input is not a terminal.
mkdir -p prompt-bin
cat > prompt-bin/git << SH
#!/bin/sh
echo "GIT_TERMINAL_PROMPT=\${GIT_TERMINAL_PROMPT-unset}" >> "$WORK/prompt.log"
exec "$WORK/bin/git" "\$@"
SH
chmod +x prompt-bin/git
project p "json = { git = \"$(url json)\" }"
PATH="$WORK/prompt-bin:$PATH" at p run vevez install
sort -u prompt.log
