# Without paths every std/*.vesk is documented, in name order, into docs/api.
args: doc
copy: std/beta.vesk
copy: std/alpha.vesk
copy: std/notes.txt
show: docs/api/alpha.md
show: docs/api/beta.md
show: docs/api/notes.md
