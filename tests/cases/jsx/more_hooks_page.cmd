# A page of the remaining hooks (ref, controller, socket, effect with a cleanup, event, tray) and
# the other import forms (a default import, a `.vjsx` found beside an import without extension,
# a std import the writers' line absorbs), as its exact text, which checks against the real std.
copy: more_hooks.vjsx
copy: badge.vjsx
copy: shared.vjsx
copy: models.vesk
sh: $VEVEZ jsx more_hooks.vjsx -o more_hooks.gen.vesk && cat more_hooks.gen.vesk && $VEVEZ check more_hooks.gen.vesk && echo checked
