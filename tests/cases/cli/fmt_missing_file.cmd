args: fmt missing.vesk
