args: --help
stdout: /dev/full
