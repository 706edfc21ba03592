args: -O256 a.vesk
