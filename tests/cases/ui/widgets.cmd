# A script drives the window under a private virtual display: the dump shows
# the clicks and the typed text, the shot the styled button's colour.
copy: widgets.script
copy: display.sh
copy: pixel.py
sh: $VEVEZ compile widgets.vesk -o {out}/widgets && VESK_UI_SCRIPT=widgets.script sh display.sh {out}/x {out}/widgets; echo "status $?"; cat dump.txt; python3 pixel.py swatch.png '#10b981'
