# A wasm program that imports modules links them; it runs and prints their result.
sh: sh modules/run.sh
copy: modules/run.sh
copy: modules/greeting.vesk
copy: modules/arith.vesk
