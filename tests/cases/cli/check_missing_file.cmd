args: check missing.vesk
