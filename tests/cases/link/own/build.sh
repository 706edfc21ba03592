# The user's objects and archives stay after the build, with the cache off too;
# only what the build itself compiled goes away.
cc -c -fPIC own/one.c -o own/one.o && cc -c -fPIC own/two.c -o own/two.o && ar rcs own/libtwo.a own/two.o || exit 1
export TMPDIR="$PWD/tmp" VESK_NO_OBJ_CACHE=
mkdir tmp
"$VEVEZ" compile own_objects.vesk -o prog || exit 1
./prog
for f in own/one.o own/libtwo.a own/three.c; do test -e "$f" && echo "kept $f"; done
echo "temporaries left: $(ls tmp | wc -l)"
