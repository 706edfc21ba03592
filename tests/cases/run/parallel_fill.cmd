# Under the sanitizers the million pushes that fill the array would take
# minutes (each push reallocates); the smaller parallel_fill_race case
# checks the same writes under the address, leak and race detectors.
args: run {file} -o {out}/prog
sanitize: no
