args: -Ofast a.vesk
