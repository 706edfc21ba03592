args: check -v {file}
