# Dev mode: a reload request (poll answers -2) saves the state, in the line forms per type, and
# the next start restores what the file holds; a line without a tab and unknown keys are ignored.
levels: no
sh: VESK_DEV= $VEVEZ jsx dev_state.vjsx -o {out}/dev.vesk > /dev/null && std=$PWD/std_reload && cd {out} && VESK_STD=$std $VEVEZ compile dev.vesk -O1 -o dev 2> /dev/null && mkdir -p .vesk && ./dev && cat .vesk/dev-state && printf '__Page__root__n\t7\n__Page__root__name\tq\\pr\\ts\n__Page__root__ratio\t2.25\nno tab here\nnobody\t1\n__Page__root__flags\tfalse|true|1|\n__Page__root__todos\tz\\pw|1\tk|0\t\tshort\t\n' > .vesk/dev-state && ./dev && cat .vesk/dev-state
