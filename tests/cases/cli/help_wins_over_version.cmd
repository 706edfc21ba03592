args: --version --help
