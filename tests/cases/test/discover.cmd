# Without paths the files are those of tests/ ending in .vesk, one level deep,
# in file-name order.
args: test
copy: tests/b_second.vesk
copy: tests/a_first.vesk
copy: tests/sub/deep.vesk
copy: tests/notes.txt
copy: tests/upper.VESK
