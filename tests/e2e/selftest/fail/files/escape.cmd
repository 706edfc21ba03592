args: nothing
file: ../escape.txt
