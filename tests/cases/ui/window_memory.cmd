# Two runs: the first opens at its own size and leaves the size it was set
# to; the second opens at that size.
copy: window_memory.script
copy: display.sh
sh: $VEVEZ compile window_memory.vesk -o {out}/mem && for run in 1 2; do VESK_UI_SCRIPT=window_memory.script sh display.sh {out}/x {out}/mem; done; cat {out}/x/config/counter/window; ls {out}/x/config
