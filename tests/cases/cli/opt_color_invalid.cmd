args: --color sometimes a.vesk
