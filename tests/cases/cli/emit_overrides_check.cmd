args: check --emit=asm {file} -o {out}/prog.s
