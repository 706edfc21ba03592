# A region rebuild runs the generated __prune, which keeps a handler only
# while widget_exists answers 1 for its id: the interval timer's id stays
# live, so the timer keeps firing after the rebuild.
copy: prune.vjsx
copy: prune.script
copy: display.sh
sh: $VEVEZ jsx prune.vjsx -o {out}/prune.vesk > /dev/null && $VEVEZ compile {out}/prune.vesk -o {out}/prune && VESK_UI_SCRIPT=prune.script sh display.sh {out}/x {out}/prune; echo "status $?"; cat prune.txt
