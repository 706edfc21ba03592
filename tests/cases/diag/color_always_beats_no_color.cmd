args: check {file} --color=always
env: NO_COLOR=
