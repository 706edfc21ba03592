# --filter as the last argument: nothing is built.
args: test passing.vesk --filter
