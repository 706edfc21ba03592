# -o /dev/null builds and discards the program; the device stays a device.
args: compile {file} -o /dev/null
sanitize: no
