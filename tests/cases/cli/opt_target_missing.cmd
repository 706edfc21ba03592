args: a.vesk --target
