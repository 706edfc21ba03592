# The pattern is matched against the whole path, so "tests/" selects every
# file found; "second" selects one.
args: test --filter tests/
copy: tests/b_second.vesk
copy: tests/a_first.vesk
