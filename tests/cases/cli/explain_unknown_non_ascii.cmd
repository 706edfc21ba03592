args: explain ä0302
