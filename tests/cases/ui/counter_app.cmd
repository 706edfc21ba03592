# The counter page of a new bare app, as `vevez jsx` writes it, in a window:
# clicks on its buttons (found by their text) change the count the dump shows.
copy: counter.vjsx
copy: counter.script
copy: display.sh
sh: $VEVEZ jsx counter.vjsx -o {out}/counter.vesk > /dev/null && $VEVEZ compile {out}/counter.vesk -o {out}/counter && VESK_UI_SCRIPT=counter.script sh display.sh {out}/x {out}/counter; echo "status $?"; cat counter.txt
