#pragma once
// The element dispatcher: the one place where a tag gets its meaning. A
// capitalised tag is a component call, a link or an icon; a lower-case tag
// is looked up in a fixed table of 108 and becomes a box, a grid, a scroll
// area, a text label, a rich-text label, a widget, an input, a table or an
// error; any other tag is a vertical box with the warning W0301.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "jsx/emit_ctx.h"
#include "jsx/markup.h"

namespace vevez::jsx {

EmitStatus emit_element(EmitCtx& ctx, const ComponentScope& scope, std::string_view tag,
                        const std::vector<JsxAttr>& attrs, const std::vector<JsxNode>& children, size_t line,
                        std::string& out, size_t depth);

// The groups of the tag table.
enum class TagGroup : uint8_t {
  Box,
  Text,
  Link,
  Input,
  Table,
  Separator,
  Image,
  Level,
  Progress,
  TextArea,
  Combo,
  Button,
  Expander,
  Frame,
  Quotation,
  Nothing,
  TablePart,
  NotAvailable,
  Unknown,  // outside the table
};
TagGroup tag_group(std::string_view tag);
// How many tags the table holds.
size_t tag_table_size();

// `begin_box` direction from a class text: a row for "flex-row" or a flex
// class without "flex-col", else a column.
int box_direction(std::string_view classes);

// The icon and link writers.
EmitStatus emit_icon(EmitCtx& ctx, const ComponentScope& scope, const std::vector<JsxAttr>& attrs, size_t line,
                     std::string& out, size_t depth);
EmitStatus emit_link(EmitCtx& ctx, const ComponentScope& scope, const std::vector<JsxAttr>& attrs,
                     const std::vector<JsxNode>& children, size_t line, std::string& out, size_t depth);

}  // namespace vevez::jsx
