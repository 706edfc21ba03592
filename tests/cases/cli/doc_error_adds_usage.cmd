args: doc -o
