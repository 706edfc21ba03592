# VESK_NO_OBJ_CACHE, even empty, turns the cache off: every build compiles every
# module, in the temporary folder, and leaves nothing there.
export XDG_CACHE_HOME="$PWD/xdg" TMPDIR="$PWD/tmp" VESK_NO_OBJ_CACHE=
mkdir tmp
"$VEVEZ" compile three_modules.vesk -o prog || exit 1
"$VEVEZ" compile -v three_modules.vesk -o prog 2> second.log || { cat second.log; exit 1; }
echo "taken from a cache: $(grep -c 'cached:' second.log)"
echo "modules compiled: $(grep -c 'llc.*(.ll' second.log)"
if test -e xdg; then echo "a cache folder was made"; fi
echo "temporaries left: $(ls tmp | wc -l)"
./prog
