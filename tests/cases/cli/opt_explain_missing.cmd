args: explain
