args: explain E0252
