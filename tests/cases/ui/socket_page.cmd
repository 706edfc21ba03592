# A page's useSocket in a window: what the echo server sends back lands in the
# state, whose list region rebuilds and prunes the handlers; the socket's
# listen keeps its handler, so the second answer arrives too.
copy: socket_page.vjsx
copy: socket_page.script
copy: socket_page.sh
copy: echo_server.py
copy: display.sh
sh: $VEVEZ jsx socket_page.vjsx -o {out}/page.vesk > /dev/null && $VEVEZ compile {out}/page.vesk -o {out}/page && sh socket_page.sh {out}/page {out}
