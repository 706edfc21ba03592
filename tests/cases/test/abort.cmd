args: test {file}
sanitize: no
