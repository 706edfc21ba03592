args: {file}
