# Two modules with one file name would share a page, the second replacing the
# first: refused before anything is written.
args: doc -o out same/a/util.vesk same/b/util.vesk
copy: same/a/util.vesk
copy: same/b/util.vesk
show: out/util.md
