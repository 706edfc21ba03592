# Errors of the module parser, of component statements (the line on which a statement that spans
# lines starts) and of the markup parser, as "{file}: line {}: {}" with the usage line.
sh: for p in errors/*.vjsx; do $VEVEZ jsx $p -o {out}/page.vesk; echo "status $?"; done
