args: check /dev/zero
