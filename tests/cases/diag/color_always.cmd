args: --color always check {file}
