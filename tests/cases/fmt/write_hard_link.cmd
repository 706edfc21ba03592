# A file with a second hard link is rewritten in place: both names see the
# formatted text, the link count and the mode stay, and nothing is left beside it.
sh: ln files/two.vesk other.vesk && chmod 640 files/two.vesk && "$VEVEZ" fmt --write files/two.vesk && stat -c '%h %a' files/two.vesk && cmp files/two.vesk other.vesk && ls -A files && cat other.vesk
copy: files/two.vesk
