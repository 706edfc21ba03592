setup: { printf 'fun main() {\n    int x = a'; yes '[0]' | head -n 4100 | tr -d '\n'; printf '\n}\n'; } > chain.vesk
args: check chain.vesk
