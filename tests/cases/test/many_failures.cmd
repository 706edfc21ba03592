args: test {file}
