# A call nothing defines fails the wasm link; only the host's own functions are
# left for the host to give.
"$VEVEZ" compile --target wasm32-unknown-unknown undefined_extern.vesk -o prog.wasm 2> err
echo "status $?"
grep -o 'undefined symbol: not_there' err
if test -e prog.wasm; then echo "a module was written"; fi
