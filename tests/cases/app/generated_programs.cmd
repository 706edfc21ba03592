# The generated programs of the migrate, describe, seed and wipe commands and
# the migration templates pass the checker against a stand-in of std:vdo with
# the same signatures (their golden copies; the unit tests compare the texts).
sh: cd project && for f in gen/build/*.vesk database/migrations/*.vesk database/seeders/*.vesk; do VESK_STD=$PWD/../stub_std "$VEVEZ" check "$f" || echo "refused: $f"; done
