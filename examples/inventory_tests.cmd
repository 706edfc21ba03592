args: test inventory/stock.vesk
