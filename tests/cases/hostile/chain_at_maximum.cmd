setup: { printf 'fun main() {\n    int x = 1'; yes ' + 1' | head -n 2024 | tr -d '\n'; printf '\n    println(x)\n}\n'; } > chain.vesk
args: emit-ir chain.vesk -o {out}/chain.ll
