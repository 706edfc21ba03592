copy: dir/counted.vesk
setup: ln -s dir alias
