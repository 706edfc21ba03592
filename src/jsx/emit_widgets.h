#pragma once
// The widget elements: separator, image, level and progress bars, text
// area, combo box, button, expander, frame and quotation box.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "jsx/emit_ctx.h"
#include "jsx/emit_services.h"

namespace vevez::jsx {

// What the dispatcher hands every widget writer.
struct ElementIn {
  std::string_view tag;
  const Attrs& attrs;
  const Nodes& children;
  size_t line;
  std::string classes;              // the first string-valued class or className
  std::optional<std::string> name;  // attr_text of "name"
};

// The writer of one of the ten widget tags; false for another tag.
bool is_widget_tag(std::string_view tag);
EmitStatus emit_widget(EmitCtx& ctx, const ComponentScope& scope, const ElementIn& e, std::string& out, size_t depth);

// The image functions of the runtime block, their std:ui names and imports.
void emit_image_imports(EmitCtx& ctx);

// A decimal number as vesk writes one: an optional "-", digits, an optional fraction.
bool is_vesk_decimal(std::string_view text);

}  // namespace vevez::jsx
