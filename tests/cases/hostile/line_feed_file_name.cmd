# A line feed in the source file's name goes into the LLVM text escaped, so
# the program still builds.
setup: true
sh: f=$(printf 'two\nlines.vesk') && printf 'fun main() {\n    println("built")\n}\n' > "$f" && "$VEVEZ" run "$f" -o prog
