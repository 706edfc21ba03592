# The dev-mode state of a page survives a restart of its program.
copy: reload.vjsx
copy: reload1.script
copy: reload2.script
copy: dev_reload.sh
copy: display.sh
sh: sh dev_reload.sh $VEVEZ {out}
