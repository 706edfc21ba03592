# The zlib header keeps its functions, and they work when linked with -lz.
sh: sh zlib/build.sh
copy: zlib/build.sh
copy: zlib/main.vesk
