args: run {file} -o {out}/prog
# Enum values inside an enum's array payload are not released yet.
leaks: no
