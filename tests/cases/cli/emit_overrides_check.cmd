args: check --emit=asm {file}
