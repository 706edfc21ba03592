# cimport reads the real zlib header, typedef names (uLong, Bytef, uInt,
# z_streamp) included, and a program linked with -lz calls what it wrote.
cd zlib
"$VEVEZ" cimport /usr/include/zlib.h --only zlib.h -q -o z.vesk || exit 1
for f in crc32 adler32 compress compress2 compressBound uncompress; do
  grep -q "^export extern fun $f(" z.vesk || { echo "missing $f"; exit 1; }
done
echo "$(grep -c '^export extern fun' z.vesk) functions"
"$VEVEZ" run main.vesk -lz -o zprog
