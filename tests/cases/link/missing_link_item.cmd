# A link item naming a file that does not exist stops the build.
args: run {file} -o {out}/prog
copy: shout.cpp
