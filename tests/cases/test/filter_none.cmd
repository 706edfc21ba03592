# A pattern that matches no path: nothing runs, and nothing failed.
args: test passing.vesk mixed.vesk --filter nothing-like-this
