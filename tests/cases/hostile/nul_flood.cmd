# A megabyte of NUL bytes gives a hundred diagnostics and a count of the rest,
# not a megabyte of them.
setup: head -c 1048576 /dev/zero > nul_flood.vesk
sh: "$VEVEZ" check nul_flood.vesk 2> err.txt; echo "status $?"; echo "shown: $(grep -c '^error' err.txt)"; grep "more errors" err.txt
