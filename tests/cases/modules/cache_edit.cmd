# Editing one module compiles that module again and takes the others from the cache.
sh: sh cache/edit.sh
copy: cache/edit.sh
copy: three_modules.vesk
copy: three/geometry.vesk
copy: three/text.vesk
copy: three/numbers.vesk
