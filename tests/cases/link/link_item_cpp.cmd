args: run {file} -o {out}/prog
copy: shout.cpp
