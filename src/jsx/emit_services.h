#pragma once
// Small services of the element writers: attribute readings and element
// queries, the dev-state row fields, the names of import lines, the element
// type of a `.map` loop, drop targets and the bound form of a setter.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jsx/emit_ctx.h"
#include "jsx/markup.h"

namespace vevez::jsx {

using Attrs = std::vector<JsxAttr>;
using Nodes = std::vector<JsxNode>;

// The plain text of the first attribute named `name`: a string value, or
// embedded code that is a quoted literal (its inside, escapes as written)
// or a number.
std::optional<std::string> attr_text(const Attrs& attrs, std::string_view name);
// The trimmed code of the first attribute named `name` when it is embedded
// code that is neither quoted nor a number (attr_dynamic_expr).
std::optional<std::string> attr_expr(const Attrs& attrs, std::string_view name);
// Whether the whole text reads as a floating-point number (42, -1.5, 1e3, inf, nan).
bool reads_as_number(std::string_view text);
// The text of the first "className" or "class" attribute with a string value.
std::string string_class(const Attrs& attrs);

bool has_attr(const Attrs& attrs, std::string_view name);
// The first attribute with one of the names, or null.
const JsxAttr* first_attr(const Attrs& attrs, std::initializer_list<std::string_view> names);
// An optional "+" or "-" and decimal digits that fit 64 bits.
std::optional<int64_t> read_decimal_int(std::string_view text);
// Whether a markup literal holds a link to a route: `<a href=\"/`.
bool links_to_route(std::string_view markup);
bool has_on_submit(const Attrs& attrs);
bool has_checked(const Attrs& attrs);
bool has_open(const Attrs& attrs);
// An element, a fragment or markup in braces (has_widget_children).
bool has_widget_child(const Nodes& children);
// The same, except that inline-tag elements do not count (has_block_children).
bool has_block_child(const Nodes& children);
std::optional<Nodes> summary_children(const Nodes& children);
std::optional<Nodes> legend_children(const Nodes& children);
Nodes children_except_summary(const Nodes& children);
Nodes children_except_legend(const Nodes& children);
Nodes children_except_icon(const Nodes& children);
// The `td` and `th` elements (cell_children).
Nodes table_cells(const Nodes& children);
struct IconChild {
  std::string name;  // empty when it has none
  int64_t size = 0;  // 0 when absent or malformed
  size_t index = 0;  // where it stands among the children
};
// The first child element tagged Icon at or after `from` (next_icon_child).
std::optional<IconChild> icon_child(const Nodes& children, size_t from = 0);

Attrs without_name_attr(const Attrs& attrs);
Attrs without_class_attrs(const Attrs& attrs);
std::string ident_prefix(std::string_view text);

// One save expression per struct field (dev_row_fields).
std::vector<std::string> dev_save_fields(const NamePairs& fields);
// The names of an import line, trimmed, between its first "{" and the next
// "}" (or the next "{" too, with `stop_at_open`); none without a "{".
std::vector<std::string> braced_names(std::string_view line, bool stop_at_open);
// The names that the lines importing `module` (the text after "from ", as
// written) bring in, line by line.
std::vector<std::string> import_names(const std::vector<std::string>& lines, std::string_view module);

// The element type of the list a `.map` walks: from the list's own array
// type or from an array field of its object's struct.
EmitResult<std::string> map_item_type(const EmitCtx& ctx, const ComponentScope& scope, std::string_view list,
                                      size_t line);

// The drop watch of an element and its dispatch branch (none or one).
EmitResult<std::vector<std::string>> emit_drop_targets(EmitCtx& ctx, const ComponentScope& scope,
                                                       std::string_view widget, const Attrs& attrs, std::string& out,
                                                       size_t depth);

// `setter(app, widget, expr)` once, or kept up to date by a watch on what
// the expression reads (emit_bound_call).
EmitStatus emit_bound_setter(EmitCtx& ctx, const ComponentScope& scope, std::string_view widget, std::string_view expr,
                             std::string_view setter, std::string& out, size_t depth);

// The three module-level lines of a bound form.
void add_bound_decls(EmitCtx& ctx, std::string_view wid, std::string_view upd, const std::vector<std::string>& deps);

// The dependencies a bound form watches: none inside a rebuilt region.
std::vector<std::string> bound_deps(const ComponentScope& scope, std::string_view text);

// One registration from dispatch branches: "__on(w, fun() : void { int __d =
// poll_detail(app)" and the branches on their own lines, "else " between.
std::string dispatch_registration(std::string_view widget, const std::vector<std::string>& branches, size_t depth);
// The same with a last "else { otherwise }" for every other event.
std::string dispatch_registration(std::string_view widget, const std::vector<std::string>& branches,
                                  std::string_view otherwise, size_t depth);

}  // namespace vevez::jsx
