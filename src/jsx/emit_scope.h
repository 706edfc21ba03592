#pragma once
// What a component's scope answers for every writer: how a name reads in
// the generated program, whether reading it makes a region or a watch
// depend on it, and its type. Also the menu item lists of trays and context
// menus.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jsx/emit_ctx.h"
#include "jsx/markup.h"
#include "support/result.h"

namespace vevez::jsx {

// The emitted names of the state an expression reads (each controller's
// "__v" counter after it), once each in order of first use; names with a
// local type shadow state (collect_deps).
std::vector<std::string> expr_deps(const ComponentScope& scope, std::string_view text);

// Appends the expression texts of a node's subtree, each followed by a
// blank: embedded expressions and expression attributes whose names do not
// begin with "on" (collect_expr_texts).
void gather_subtree_exprs(const JsxNode& node, std::string& out);
void markup_expr_text(const MarkupExpr& expr, std::string& out);

// The dependencies of an expression and then of the nodes, without repeats.
std::vector<std::string> subtree_deps(const ComponentScope& scope, std::string_view text,
                                      const std::vector<JsxNode>& nodes);

// A name's local type, else its state's type (type_of_name).
std::optional<std::string> scope_type_of(const ComponentScope& scope, std::string_view name);

struct MenuItem {
  std::string label;
  std::string handler;  // empty when the item has none
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};
// `[["Label", () => ...], ...]`; the error is a message without a line.
Result<std::vector<MenuItem>> parse_menu_items(std::string_view text);

// The dependency names joined for a watch line: "a, b".
std::string join(const std::vector<std::string>& items, std::string_view separator);

}  // namespace vevez::jsx
