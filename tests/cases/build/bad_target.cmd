args: compile --target x86_64-linux-gnu {file} -o {out}/prog
