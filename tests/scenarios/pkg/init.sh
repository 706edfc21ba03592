# init makes a directory a project: vesk.toml and deps/.
mkdir here
at here run vevez init
show here/vesk.toml
ls -A here
at here run vevez init nested/deeper
ls -A here/nested/deeper
run vevez init "$WORK/absolute"
show absolute/vesk.toml
# An existing manifest is kept; deps/ is made when missing.
rm -r here/deps
echo '# mine' >> here/vesk.toml
at here run vevez init
show here/vesk.toml
ls -A here
# --help prints the usage and changes nothing; other flags are ignored.
mkdir quiet
at quiet run vevez init --help
at quiet run vevez init -h
ls -A quiet
at quiet run vevez init --verbose
ls -A quiet
