# Damaged entries (cut short, or emptied) are compiled again, never linked.
export XDG_CACHE_HOME="$PWD/xdg"
"$VEVEZ" compile three_modules.vesk -o prog || exit 1
for f in xdg/vesk/obj/*.o; do
  head -c 200 "$f" > cut && mv cut "$f"
done
: > "$(ls xdg/vesk/obj/geometry-ir-*.o)"
"$VEVEZ" compile -v three_modules.vesk -o prog 2> second.log || { cat second.log; exit 1; }
echo "taken from the cache: $(grep -c 'cached:' second.log)"
./prog
"$VEVEZ" compile -v three_modules.vesk -o prog 2> third.log || { cat third.log; exit 1; }
echo "modules from the mended cache: $(grep -c 'cached: .*-ir-' third.log)"
