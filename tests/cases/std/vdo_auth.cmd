args: run {file}
copy: vdo_auth.vesk
setup: mkdir database
