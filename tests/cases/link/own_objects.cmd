# A build removes what it compiled, never the objects and archives the user links.
sh: sh own/build.sh
copy: own/build.sh
copy: own/one.c
copy: own/two.c
copy: own/three.c
