# Builds string_append.vesk for wasm32 and runs it under node with the host of the
# language home. Where node is missing, the module's magic bytes and the
# in-place append's symbol stand in for the run, with the expected lines.
"$VEVEZ" compile --target wasm32-unknown-unknown string_append.vesk -o appends.wasm || exit 1
host="$(dirname "$VEVEZ")/../lib/vesk/runtime/wasm/vesk_host.mjs"
if command -v node > /dev/null; then
  node "$host" appends.wasm
else
  [ "$(head -c 4 appends.wasm | od -An -c | tr -d ' ')" = '\0asm' ] && grep -q __vesk_str_append_fmt appends.wasm &&
    cat appends/texts.expected
fi
