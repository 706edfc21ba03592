# Damaged entries (cut short, or emptied) are compiled again, never linked.
sh: sh cache/corrupt.sh
copy: cache/corrupt.sh
copy: three_modules.vesk
copy: three/geometry.vesk
copy: three/text.vesk
copy: three/numbers.vesk
