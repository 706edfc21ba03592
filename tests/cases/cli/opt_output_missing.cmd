args: a.vesk -o
