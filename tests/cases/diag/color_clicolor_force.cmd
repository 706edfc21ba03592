args: check {file}
env: CLICOLOR_FORCE=1
