args: test {file} passing.vesk
