# An imported module that cannot be built stops the build with what is wrong.
args: run {file} -o {out}/prog
copy: broken/typed.vesk
