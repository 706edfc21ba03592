args: run {file} -o {out}/prog
leaks: no
# Known leak: a copy of an array of arrays read out of a Result is left unreleased (its outer block, when a variable takes the rows).
