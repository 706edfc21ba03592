args: write new.txt x
file: new.txt
