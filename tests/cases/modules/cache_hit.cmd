# A second build of an unchanged program takes every module from the cache.
sh: sh cache/hit.sh
copy: cache/hit.sh
copy: three_modules.vesk
copy: three/geometry.vesk
copy: three/text.vesk
copy: three/numbers.vesk
