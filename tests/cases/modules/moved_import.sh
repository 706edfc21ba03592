for command in check "compile -o prog" "emit-ir -o prog.ll" "run -o prog" test; do
    "$VEVEZ" $command moved_import/main.vesk 2> err.txt
    echo "$command: status $?"
    grep -c 'E0302' err.txt
    grep -- '-->' err.txt
done
ls prog prog.ll 2>&1 | sed 's/.*cannot access/absent:/'
