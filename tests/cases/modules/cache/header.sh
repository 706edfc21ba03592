# Editing a header that a header of a C link source includes compiles that source again.
export XDG_CACHE_HOME="$PWD/xdg"
cd header
"$VEVEZ" compile main.vesk -o prog || exit 1
./prog
"$VEVEZ" compile -v main.vesk -o prog 2> again.log || { cat again.log; exit 1; }
echo "unchanged, from the cache: $(grep -c 'cached: .*/calc-' again.log)"
sed 's/2/3/' native/inner.h > edited && mv edited native/inner.h
"$VEVEZ" compile -v main.vesk -o prog 2> edited.log || { cat edited.log; exit 1; }
echo "edited, from the cache: $(grep -c 'cached: .*/calc-' edited.log)"
./prog
