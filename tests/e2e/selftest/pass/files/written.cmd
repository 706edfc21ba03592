args: write out.txt hello there
file: out.txt
