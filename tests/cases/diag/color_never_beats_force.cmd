args: check {file} --color never
env: CLICOLOR_FORCE=1
