args: check --color auto {file}
