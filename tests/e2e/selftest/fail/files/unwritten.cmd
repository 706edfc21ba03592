args: nothing
file: gone.txt
