# `-o` naming the source would replace it with the program: refused, and the
# source is left as it was.
args: compile output_is_source.vesk -o output_is_source.vesk
copy: output_is_source.vesk
show: output_is_source.vesk
