args: run {file} -o {out}/prog
# Known leak: a string copied by the runtime (enum payload or fallback) is not released.
leaks: no
