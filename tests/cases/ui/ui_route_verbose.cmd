# `-v` names the UI backend and the libraries linked for it. A second build
# whose pkg-config fails links with the fixed lists (the runtime objects come
# from the first build's cache): GTK 3's with gdk-pixbuf, which the images of
# the runtime call, and the desktop runtime's gio.
copy: tray.vesk
copy: display.sh
setup: mkdir stub && printf '#!/bin/sh\nexit 1\n' > stub/pkg-config && chmod +x stub/pkg-config
sh: export XDG_CACHE_HOME={out}/cache VESK_UI=gtk3; $VEVEZ compile -v tray.vesk -o {out}/a 2> {out}/a.log; grep -o "UI backend: gtk3" {out}/a.log; grep "UI link libs" {out}/a.log | grep -c '"gtk-3"'; PATH=$PWD/stub:$PATH $VEVEZ compile -v tray.vesk -o {out}/b 2> {out}/b.log || cat {out}/b.log; grep -o "UI link libs: .*" {out}/b.log; [ -x {out}/b ] && echo built
