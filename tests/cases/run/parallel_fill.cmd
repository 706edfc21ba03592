# A million pushes fill the array, then parallel slices write it; the smaller
# parallel_fill_race case checks the same writes under the race detector too.
args: run {file} -o {out}/prog
