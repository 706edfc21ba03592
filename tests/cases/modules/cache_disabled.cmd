# VESK_NO_OBJ_CACHE, even empty, turns the cache off: every build compiles every
sh: sh cache/disabled.sh
copy: cache/disabled.sh
copy: three_modules.vesk
copy: three/geometry.vesk
copy: three/text.vesk
copy: three/numbers.vesk
