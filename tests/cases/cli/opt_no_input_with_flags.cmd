args: -v --color always -O1
