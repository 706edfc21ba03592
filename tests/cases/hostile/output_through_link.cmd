# The same through a link: files are compared by what they are, not by name.
setup: ln -s output_through_link.vesk alias.ll
args: emit-ir output_through_link.vesk -o alias.ll
copy: output_through_link.vesk
show: output_through_link.vesk
