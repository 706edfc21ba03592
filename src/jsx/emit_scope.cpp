/*
 * Answers which state an expression or a markup subtree reads, what type a name has, and what a
 * menu list contains. For a subtree, gather_subtree_exprs and markup_expr_text call each other to
 * collect all relevant expression text into one string, and expr_deps then scans that string for
 * identifiers and looks them up in the scope. Results keep first-use order because add_once guards
 * every insertion.
 */
#include "jsx/emit_scope.h"

#include <algorithm>

#include "jsx/chars.h"
#include "jsx/pieces.h"
#include "jsx/rewrite.h"
#include "jsx/text_helpers.h"

namespace vevez::jsx {
namespace {

void add_once(std::vector<std::string>& list, const std::string& name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

void node_text(const Owned<JsxNode>& node, std::string& out) { gather_subtree_exprs(*node, out); }

// The blank keeps neighbouring expressions apart: a followed by b must scan as two names, not as
// ab.
void append_text(std::string& out, std::string_view text) {
  out += text;
  out += ' ';
}

}  // namespace

std::vector<std::string> expr_deps(const ComponentScope& scope, std::string_view text) {
  std::vector<std::string> deps;
  if (scope.state.empty()) return deps;
  // map_tokens serves only as a walker here; its result is dropped and the callback fills names.
  std::vector<std::string> names;
  (void)map_tokens(text, [&names](const ExprToken& token) { return collect_idents(names, token); });
  for (const std::string& name : names) {
    if (scope.local_types.count(name)) continue;
    auto state = scope.state.find(name);
    if (state == scope.state.end()) continue;
    const std::string& emitted = state->second.emitted;
    add_once(deps, emitted);
    // controllers holds emitted names, not source names. A controller emitted as form yields form
    // and then form__v.
    if (std::find(scope.controllers.begin(), scope.controllers.end(), emitted) != scope.controllers.end()) {
      add_once(deps, emitted + "__v");
    }
  }
  return deps;
}

void markup_expr_text(const MarkupExpr& expr, std::string& out) {
  switch (expr.kind()) {
    case MarkupExprKind::Code: append_text(out, expr.as<MarkupExpr::Code>().text); break;
    // A lambda contributes no text, so state read only inside it creates no dependency.
    case MarkupExprKind::Lambda: break;
    case MarkupExprKind::And: {
      const auto& a = expr.as<MarkupExpr::And>();
      append_text(out, a.cond);
      node_text(a.node, out);
      break;
    }
    case MarkupExprKind::Ternary: {
      const auto& t = expr.as<MarkupExpr::Ternary>();
      append_text(out, t.cond);
      node_text(t.then_node, out);
      node_text(t.else_node, out);
      break;
    }
    case MarkupExprKind::Map: {
      const auto& m = expr.as<MarkupExpr::Map>();
      append_text(out, m.list);
      node_text(m.node, out);
      break;
    }
    case MarkupExprKind::Node: node_text(expr.as<MarkupExpr::Node>().node, out); break;
  }
}

void gather_subtree_exprs(const JsxNode& node, std::string& out) {
  switch (node.kind()) {
    case JsxNodeKind::Element: {
      const auto& e = node.as<JsxNode::Element>();
      for (const JsxAttr& attr : e.attrs) {
        // Plain string attributes hold no expression, and any attribute whose name starts with on
        // is left out, so a handler's state does not trigger a rebuild.
        const auto* value = attr.value.get_if<AttrValue::Expr>();
        if (value && !attr.name.starts_with("on")) markup_expr_text(value->expr, out);
      }
      for (const JsxNode& child : e.children) gather_subtree_exprs(child, out);
      break;
    }
    case JsxNodeKind::Text: break;
    case JsxNodeKind::Expr: markup_expr_text(node.as<JsxNode::Expr>().expr, out); break;
    case JsxNodeKind::Fragment:
      for (const JsxNode& child : node.as<JsxNode::Fragment>().children) gather_subtree_exprs(child, out);
      break;
  }
}

std::vector<std::string> subtree_deps(const ComponentScope& scope, std::string_view text,
                                      const std::vector<JsxNode>& nodes) {
  std::vector<std::string> deps = expr_deps(scope, text);
  std::string gathered;
  // All nodes are gathered before one scan; names already found in text keep their earlier place.
  for (const JsxNode& node : nodes) gather_subtree_exprs(node, gathered);
  for (const std::string& name : expr_deps(scope, gathered)) add_once(deps, name);
  return deps;
}

std::optional<std::string> scope_type_of(const ComponentScope& scope, std::string_view name) {
  // Locals are asked first, the same shadowing rule that expr_deps follows.
  if (auto local = scope.local_types.find(name); local != scope.local_types.end()) return local->second;
  if (auto state = scope.state.find(name); state != scope.state.end()) return state->second.type;
  return std::nullopt;
}

Result<std::vector<MenuItem>> parse_menu_items(std::string_view text) {
  std::string_view t = trim(text);
  // The size test comes first because front and back need a non-empty view, and the substr below
  // needs two characters to remove.
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return err("menu items are `[[\"Label\", () => …], …]`");
  std::vector<MenuItem> items;
  for (const std::string& raw : split_top_level(t.substr(1, t.size() - 2), ',')) {
    std::string_view piece = trim(raw);
    // Empty pieces are passed over, so an empty list and a trailing comma are both accepted.
    if (piece.empty()) continue;
    if (piece.size() < 2 || piece.front() != '[' || piece.back() != ']') {
      return err("a menu item is `[\"Label\", () => …]`, got `" + std::string(piece) + "`");
    }
    std::vector<std::string> parts = split_top_level(piece.substr(1, piece.size() - 2), ',');
    std::string_view label = parts.empty() ? std::string_view() : trim(parts[0]);
    while (label.starts_with('"')) label.remove_prefix(1);
    while (label.ends_with('"')) label.remove_suffix(1);
    // The handler is built from all parts after the label, not just the second, so an item with a
    // label alone still parses.
    items.push_back(MenuItem{std::string(label), rest_joined(parts, 1)});
  }
  return items;
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  // The separator goes only between items; an empty list gives an empty string.
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += separator;
    out += items[i];
  }
  return out;
}

}  // namespace vevez::jsx
