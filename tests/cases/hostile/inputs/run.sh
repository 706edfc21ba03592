# `-o` naming any file the program is built from: each is refused and left as
# it was, whatever the kind of output.
cd inputs
"$VEVEZ" run main.vesk -o prog || exit 1
for case in "compile part.vesk" "emit-ir part.vesk" "--emit=asm two.c" "compile three.c" "--shared vesk.toml"; do
  set -- $case
  cp "$2" kept
  "$VEVEZ" "$1" main.vesk -o "$2" 2> err.txt
  echo "$1 -o $2: status $?, $(cmp -s "$2" kept && echo unchanged || echo CHANGED)"
  head -n 1 err.txt
done
