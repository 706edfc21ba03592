# A window program against an echo server of the test on 127.0.0.1.
copy: display.sh
copy: echo_server.py
sh: $VEVEZ compile sockets.vesk -o {out}/sockets && (python3 echo_server.py {out}/port &) && i=0; while [ ! -s {out}/port ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; PORT_FILE={out}/port sh display.sh {out}/x {out}/sockets; echo "status $?"
