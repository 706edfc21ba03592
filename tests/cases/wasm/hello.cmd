# A wasm32 target builds a WebAssembly module (its bytes are checked by the unit tests).
args: compile --target wasm32-unknown-unknown {file} -o {out}/hello.wasm
