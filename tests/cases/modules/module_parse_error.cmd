# An imported module that does not parse fails the check, at its own file and line.
args: check {file}
