args:
