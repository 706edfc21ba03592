args: explain 0302
