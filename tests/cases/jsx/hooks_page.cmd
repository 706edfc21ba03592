# Imports of both kinds (a component file, a module beside the page), metadata, module state,
# memo, pathname, router, watch, a local fun and a window.
copy: hooks.vjsx
copy: card.vjsx
copy: util.vesk
args: jsx hooks.vjsx -o hooks.gen.vesk
show: hooks.gen.vesk
