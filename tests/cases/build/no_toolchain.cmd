args: compile {file} -o {out}/prog
env: PATH=/nonexistent
