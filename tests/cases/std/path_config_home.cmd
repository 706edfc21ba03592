copy: path_config_home.vesk
sh: unset XDG_CONFIG_HOME; HOME="$PWD/home" "$VEVEZ" run path_config_home.vesk
