args: run hello.vesk check
