# The describe, seed and wipe programs, with the seeders they import, pass the
# checker against a stand-in of std:vdo with the same signatures.
sh: cd project && for f in gen/build/describe.vesk gen/build/seed.vesk gen/build/seed_only.vesk gen/build/wipe.vesk; do VESK_STD=$PWD/../stub_std "$VEVEZ" check "$f" || echo "refused: $f"; done
