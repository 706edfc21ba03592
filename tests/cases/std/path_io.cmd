copy: path_io.vesk
sh: XDG_CONFIG_HOME="$PWD/conf" HOME="$PWD/home" VESK_SANITIZE=address,undefined "$VEVEZ" test path_io.vesk
