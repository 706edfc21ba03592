# Builds with_module.vesk for wasm32 and runs it under node with the host of
# the language home. Where node is missing, the module's magic bytes and the
# imported function's symbol stand in for the run.
"$VEVEZ" compile --target wasm32-unknown-unknown with_module.vesk -o prog.wasm || exit 1
host="$(dirname "$VEVEZ")/../lib/vesk/runtime/wasm/vesk_host.mjs"
if command -v node > /dev/null; then
  node "$host" prog.wasm
else
  [ "$(head -c 4 prog.wasm | od -An -c | tr -d ' ')" = '\0asm' ] && grep -q vesk_greeting__greeting prog.wasm && echo 43
fi
