args: explain xyz
