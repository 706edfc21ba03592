args: check hello.vesk --help
