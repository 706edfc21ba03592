setup: ln -s /dev/zero zero.vesk
