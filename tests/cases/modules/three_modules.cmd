# Each imported module is compiled to its own object and linked beside the program.
args: run {file} -o {out}/prog
copy: three/geometry.vesk
copy: three/text.vesk
copy: three/numbers.vesk
