args: -O a.vesk
