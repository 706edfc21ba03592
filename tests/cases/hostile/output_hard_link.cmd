# And through a hard link, for assembly output.
setup: ln output_hard_link.vesk hard.s
args: compile --emit=asm output_hard_link.vesk -o hard.s
copy: output_hard_link.vesk
show: output_hard_link.vesk
