# Reactive regions (and, ternary, map) and inputs (an entry, a checkbox, a
# slider, and the two bars that follow it in percent) of a page in a window:
# typing and clicking rebuild what depends on the state, and the inputs keep
# answering after each rebuild.
copy: regions.vjsx
copy: regions.script
copy: display.sh
sh: $VEVEZ jsx regions.vjsx -o {out}/regions.vesk > /dev/null && $VEVEZ compile {out}/regions.vesk -o {out}/regions && VESK_UI_SCRIPT=regions.script sh display.sh {out}/x {out}/regions; echo "status $?"; for f in r1 r2 r3 r4; do echo "-- $f"; cat $f.txt; done
