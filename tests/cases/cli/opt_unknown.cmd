args: a.vesk -x
