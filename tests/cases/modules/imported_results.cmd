args: run {file} -o {out}/prog
copy: owned/words.vesk
copy: owned/marks.vesk
