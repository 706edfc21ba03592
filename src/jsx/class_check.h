#pragma once
// The style class check: every class of a class attribute is looked up in
// the utility tables the UI layer knows; an unknown one draws warning W0302
// and stays on the widget as a plain style class. Also the readers of class
// lists that size and lay out widgets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jsx/emit_ctx.h"

namespace vevez::jsx {

// One W0302 text per unknown class of the list, each text once per program.
void warn_unknown_classes(EmitCtx& ctx, std::string_view classes);
// The classes, in order, that the tables do not know and no custom colour names.
std::vector<std::string> unknown_classes(std::string_view classes, const std::vector<std::string>& colors);
bool is_known_utility(std::string_view cls);
// False when the class (variants removed, cut before "/") is a custom colour
// prefix and name, such as bg-brand.
bool is_unknown_utility(const std::vector<std::string>& colors, std::string_view cls);
bool is_palette_color(std::string_view text);

// The classes between runs of white space, in order.
std::vector<std::string_view> class_words(std::string_view classes);

// Pixels of the first usable "w-" / "h-" class, or none.
std::optional<int64_t> width_of(std::string_view classes);
std::optional<int64_t> height_of(std::string_view classes);
std::optional<int64_t> grid_cols(std::string_view classes);
std::vector<std::string> non_overflow_classes(std::string_view classes);

// The palette's names: black, white and 22 families of 11 shades.
const std::vector<std::string>& palette_names();

}  // namespace vevez::jsx
