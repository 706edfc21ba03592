# A pattern that matches no path is an error, not a pass: a mistyped filter in
# CI must not go green.
args: test passing.vesk mixed.vesk --filter nothing-like-this
