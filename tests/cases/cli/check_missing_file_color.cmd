args: --color always check missing.vesk
