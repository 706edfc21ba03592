# Every command that reads the program refuses the ownership finding of a module
# it imports through another, as check does, and writes nothing.
sh: sh moved_import.sh
copy: moved_import.sh
copy: moved_import/main.vesk
copy: moved_import/lib/server.vesk
copy: moved_import/lib/request.vesk
