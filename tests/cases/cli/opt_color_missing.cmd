args: check a.vesk --color
