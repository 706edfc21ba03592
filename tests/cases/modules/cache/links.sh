# Links, directories and fifos planted at cache entries are replaced, never
# written through, and the entries are built again.
export XDG_CACHE_HOME="$PWD/xdg"
"$VEVEZ" compile three_modules.vesk -o prog || exit 1
obj=xdg/vesk/obj
echo precious > victim
for f in "$obj"/*.sha256 "$obj"/*.deps; do rm "$f" && ln -s "$PWD/victim" "$f"; done
g=$(ls "$obj"/geometry-ir-*.o) && rm "$g" && mkdir "$g" && touch "$g/inside"
t=$(ls "$obj"/text-ir-*.o) && rm "$t" && mkfifo "$t"
n=$(ls "$obj"/numbers-ir-*.o) && rm "$n" && ln -s /dev/null "$n"
"$VEVEZ" compile three_modules.vesk -o prog 2> second.log || { cat second.log; exit 1; }
echo "the victim: $(cat victim)"
./prog
echo "links left in the cache: $(find "$obj" -type l | wc -l)"
echo "entries that are not files: $(find "$obj" -mindepth 1 ! -type f | wc -l)"
"$VEVEZ" compile -v three_modules.vesk -o prog 2> third.log || { cat third.log; exit 1; }
echo "modules from the mended cache: $(grep -c 'cached: .*-ir-' third.log)"
