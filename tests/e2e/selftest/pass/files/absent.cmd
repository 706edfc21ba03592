args: nothing
file: never.txt
