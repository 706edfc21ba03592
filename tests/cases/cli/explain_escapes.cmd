args: explain E0004
