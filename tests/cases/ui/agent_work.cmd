# The agent workspace program: without a display create answers 0 and it says
# so with status 1; under a virtual display its Quit item ends it with 0.
copy: agent_work.script
copy: display.sh
sh: $VEVEZ compile agent_work.vesk -o {out}/work && (unset DISPLAY WAYLAND_DISPLAY; {out}/work; echo "status $?") && VESK_UI_SCRIPT=agent_work.script sh display.sh {out}/x {out}/work; echo "status $?"; cat work.txt
