# A page without an extension: the output is page.vesk, whose name without its extension would be
# the page, so `--run` builds page.vesk.bin and the page stays as it was.
copy: counter.vjsx
copy: std/ui.vesk
setup: mv counter.vjsx page
sh: before=$(cksum < page); VESK_STD=$PWD/std $VEVEZ jsx page --run; echo "status $?"; [ "$before" = "$(cksum < page)" ] && echo "page kept"; ls
