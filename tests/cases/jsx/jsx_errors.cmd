# Errors print the usage line; "-h" after the page is no request for help; nothing is
# written over the page, whatever spelling the output takes.
copy: counter.vjsx
sh: before=$(cksum < counter.vjsx); ln -s counter.vjsx link.vesk; for a in "counter.vjsx -h" "counter.vjsx -o" "--run" "missing.vjsx" "counter.vjsx -o counter.vjsx" "counter.vjsx -o ./counter.vjsx" "counter.vjsx -o $PWD/counter.vjsx" "counter.vjsx -o link.vesk"; do $VEVEZ jsx $a; echo "status $?"; done; [ "$before" = "$(cksum < counter.vjsx)" ] && echo "page kept"
