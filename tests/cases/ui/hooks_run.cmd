# A page of hooks as `vevez jsx` writes it, in a window: a timer started by an
# effect renames, a memo follows its state, effects with dependencies and a
# watch print in order (an effect's cleanup before it reruns), a ref's value
# shows in a label that a state refreshes.
copy: hooks_run.vjsx
copy: hooks_run.script
copy: display.sh
sh: $VEVEZ jsx hooks_run.vjsx -o {out}/hooks.vesk > /dev/null && $VEVEZ compile {out}/hooks.vesk -o {out}/hooks && VESK_UI_SCRIPT=hooks_run.script sh display.sh {out}/x {out}/hooks; echo "status $?"; cat h1.txt h2.txt h3.txt
