args: run {file}
copy: vdo_models.vesk
setup: mkdir database
