args: -O2x a.vesk
