# An undefined function is an error of the wasm link, never an import left to the host.
sh: sh modules/undefined.sh
copy: modules/undefined.sh
