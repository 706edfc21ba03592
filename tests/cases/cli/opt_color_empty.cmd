args: --color= a.vesk
