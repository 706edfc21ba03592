# The program of every migrate form, with the migration files and templates
# it imports, passes the checker against a stand-in of std:vdo with the same
# signatures (the golden copies the unit tests compare with).
sh: cd project && for f in gen/build/migrate_*.vesk; do VESK_STD=$PWD/../stub_std "$VEVEZ" check "$f" || echo "refused: $f"; done
