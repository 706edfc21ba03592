setup: printf 'fun main() {\n    int x = "s"\n}\n' > "$(printf 'odd\033[2J\342\200\256name.vesk')"
args: check odd[2J‮name.vesk
