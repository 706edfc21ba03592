# `vevez jsx --run` in a window: it builds the page at -O1, runs it, and ends
# with the program's status (the page leaves with its count).
copy: leave.vjsx
copy: leave.script
copy: display.sh
sh: VESK_UI_SCRIPT=leave.script sh display.sh {out}/x $VEVEZ jsx leave.vjsx -o {out}/leave.vesk --run > /dev/null; echo "status $?"; cat l.txt
