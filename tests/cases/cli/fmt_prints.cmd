args: fmt {file}
