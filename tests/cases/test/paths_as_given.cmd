# Any argument other than --filter is a test file, dash or not; explicit
# paths run in the order given, a repeated one twice.
args: test passing.vesk -v passing.vesk
