args: explain E0003
