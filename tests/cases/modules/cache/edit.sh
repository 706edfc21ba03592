# Editing one module compiles that module again and takes the others from the cache.
export XDG_CACHE_HOME="$PWD/xdg"
"$VEVEZ" compile three_modules.vesk -o prog || exit 1
printf '\nexport fun third(int n) : int {\n    return n / 3\n}\n' >> three/numbers.vesk
"$VEVEZ" compile -v three_modules.vesk -o prog 2> second.log || { cat second.log; exit 1; }
echo "from the cache:"
grep 'cached: .*-ir-' second.log | sed 's/.*obj\///; s/-ir-.*//'
echo "compiled:"
grep 'llc.*(.ll' second.log | sed 's/.*\/vesk_\([a-z]*\)_[0-9].*/\1/'
./prog
