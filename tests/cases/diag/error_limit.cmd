args: check {file}
