setup: { printf 'fun main() {\n    int x = 1 '; head -c 3000 /dev/zero | tr '\0' ' '; printf '@ 2\n}\n'; } > long.vesk
args: check long.vesk
