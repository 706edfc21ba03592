args: one two
