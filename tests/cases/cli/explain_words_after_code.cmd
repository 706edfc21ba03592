args: explain E0001 and more words
