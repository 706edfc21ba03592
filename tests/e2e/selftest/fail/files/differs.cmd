args: write out.txt other text
file: out.txt
