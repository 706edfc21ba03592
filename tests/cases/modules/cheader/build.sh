# cimport turns calc.h into a module; a program imports it, links calc.c and runs.
cd cheader
"$VEVEZ" cimport calc.h --only calc.h -q -o calc.vesk || exit 1
"$VEVEZ" check calc.vesk || exit 1
"$VEVEZ" run main.vesk -o prog
