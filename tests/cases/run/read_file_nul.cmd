setup: printf 'ab\000cd' > read_file_nul.bin
args: run read_file_nul.vesk -o {out}/prog
