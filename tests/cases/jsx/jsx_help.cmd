args: jsx --help
