args: test {file} passing.vesk
sanitize: no
