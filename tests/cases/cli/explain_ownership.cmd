args: explain E0305
