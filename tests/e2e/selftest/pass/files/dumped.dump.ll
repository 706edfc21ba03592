dumped from $DIR
