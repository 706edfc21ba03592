args: test --filter second
copy: tests/b_second.vesk
copy: tests/a_first.vesk
