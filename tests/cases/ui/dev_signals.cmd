# The reload protocol against a running app under a virtual display.
copy: dev.vjsx
copy: dev.script
copy: dev_signals.sh
copy: display.sh
sh: sh dev_signals.sh $VEVEZ {out}
