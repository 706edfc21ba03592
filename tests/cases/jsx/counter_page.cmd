# The page as a program: the exact text (the hooks, the bound label, the handler).
copy: counter.vjsx
args: jsx counter.vjsx
show: counter.vesk
