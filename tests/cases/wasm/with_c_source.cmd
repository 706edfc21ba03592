args: compile --target wasm32 {file} -o {out}/prog.wasm
copy: triple.c
