# Links, directories, fifos and devices planted in the cache are never written
# through; such entries are built again.
sh: sh cache/links.sh
copy: cache/links.sh
copy: three_modules.vesk
copy: three/geometry.vesk
copy: three/text.vesk
copy: three/numbers.vesk
