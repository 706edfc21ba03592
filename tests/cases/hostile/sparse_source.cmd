setup: truncate -s 100G big.vesk
args: check big.vesk
