# The build stops at an imported module's ownership finding, as check does.
args: run {file} -o {out}/prog
