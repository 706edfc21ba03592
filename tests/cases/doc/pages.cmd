# The page under -o, with every text in place and nothing able to break its outline.
args: doc -o out {file}
copy: pages.vesk
show: out/pages.md
