# Every page of this folder becomes a program that passes `vevez check` against the stand-in
# std:ui, and builds at -O1 and runs with `--run` (poll answers -1 at once), passing on the
# program's status.
sh: for p in counter hooks exit_status; do $VEVEZ jsx $p.vjsx -o {out}/$p.vesk > /dev/null; if VESK_STD=$PWD/std $VEVEZ check {out}/$p.vesk > {out}/$p.log 2>&1; then echo "$p: checked"; else cat {out}/$p.log; fi; done; VESK_STD=$PWD/std $VEVEZ jsx counter.vjsx -o {out}/run.vesk --run; echo "status $?"; VESK_STD=$PWD/std $VEVEZ jsx exit_status.vjsx -o {out}/exit.vesk --run; echo "status $?"
