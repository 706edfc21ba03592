# A manifest's relative path may not leave its folder.
args: run escape/main.vesk -o {out}/prog
copy: escape/vesk.toml
copy: escape/main.vesk
