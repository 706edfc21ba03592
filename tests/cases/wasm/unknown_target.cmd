# Any other target is refused when the executable would be built.
args: compile --target x86_64-linux-gnu {file} -o {out}/hello
