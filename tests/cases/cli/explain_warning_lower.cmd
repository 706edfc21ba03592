args: explain w0202
