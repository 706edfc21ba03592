# After "--" every argument is a file name: this one is looked for, not taken as --help.
args: check -- --help
