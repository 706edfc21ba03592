args: explain E0999 --color=always
