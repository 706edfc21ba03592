# A page of every kind of element writer (text with inline tags, separator, image, bars, text
# area, combo, expander, quotation, inputs, a table with a caption and mapped rows, a component
# with children, an icon, a link, a virtual list, an unmapped tag) as its exact text, which checks
# against the real std:ui.
copy: elements.vjsx
copy: panel.vjsx
sh: $VEVEZ jsx elements.vjsx -o elements.gen.vesk && cat elements.gen.vesk && $VEVEZ check elements.gen.vesk && echo checked
