# A file whose name begins with a dash is reached after "--".
setup: printf 'fun main() {}\n' > -odd
args: check -- -odd
