# A second build of an unchanged program takes every module from the cache.
export XDG_CACHE_HOME="$PWD/xdg" TMPDIR="$PWD/tmp"
mkdir tmp
"$VEVEZ" compile three_modules.vesk -o prog || exit 1
"$VEVEZ" compile -v three_modules.vesk -o prog 2> second.log || { cat second.log; exit 1; }
echo "modules from the cache: $(grep -c 'cached: .*-ir-' second.log)"
echo "modules compiled: $(grep -c 'llc.*(.ll' second.log)"
echo "temporaries left: $(ls tmp | wc -l)"
./prog
