args: run {file}
