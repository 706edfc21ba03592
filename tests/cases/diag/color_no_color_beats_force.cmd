args: check {file}
env: CLICOLOR_FORCE=1
env: NO_COLOR=
