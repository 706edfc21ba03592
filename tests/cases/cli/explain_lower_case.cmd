args: explain e0101
