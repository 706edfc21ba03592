args: explain E0270
