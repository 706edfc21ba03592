/*
 * Walks the markup tree and writes each node as generated calls. emit_children picks the form by
 * node kind and recurses through emit_flow_children for fragments, while conditions and lists are
 * handed to emit_region with a closure that writes their content. emit_flow_children looks across
 * siblings, because joining inline content into one label takes more than one node.
 * emit_text_element stands apart: it returns a literal and creates no widget.
 */
#include "jsx/emit_children.h"

#include "jsx/chars.h"
#include "jsx/emit_element.h"
#include "jsx/emit_inline.h"
#include "jsx/emit_region.h"
#include "jsx/emit_scope.h"
#include "jsx/emit_services.h"
#include "jsx/emit_text.h"
#include "jsx/emit_values.h"
#include "jsx/try.h"

namespace vevez::jsx {
namespace {

EmitStatus emit_expr_child(EmitCtx& ctx, const ComponentScope& scope, const MarkupExpr& expr, std::string& out,
                           size_t depth) {
  switch (expr.kind()) {
    case MarkupExprKind::Code: {
      std::string name(trim(expr.as<MarkupExpr::Code>().text));
      auto local = scope.local_types.find(name);
      // A local of function type is markup and becomes a call, `children()`; any other expression,
      // such as `count`, becomes a label with the text `${count}`.
      if (local != scope.local_types.end() && local->second.starts_with("fun(")) {
        out += pad(depth) + name + "()\n";
        return Unit{};
      }
      return emit_text_widget(ctx, scope, "add_label", "\"${" + name + "}\"", {}, {}, out, depth);
    }
    case MarkupExprKind::Lambda:
      return emit_error("a function cannot be a child; give it to an attribute like onClick");
    case MarkupExprKind::And: {
      const auto& a = expr.as<MarkupExpr::And>();
      // The dependencies are taken from the condition and the guarded node together, so state read
      // by either one belongs to the region.
      auto deps = subtree_deps(scope, a.cond, {*a.node});
      return emit_region(ctx, scope, deps, out, depth,
                         [&a](EmitCtx& c, const ComponentScope& s, std::string& o, size_t d) {
                           return emit_cond_branch(c, s, a.cond, *a.node, o, d);
                         });
    }
    case MarkupExprKind::Ternary: {
      const auto& t = expr.as<MarkupExpr::Ternary>();
      auto deps = subtree_deps(scope, t.cond, {*t.then_node, *t.else_node});
      return emit_region(ctx, scope, deps, out, depth,
                         [&t](EmitCtx& c, const ComponentScope& s, std::string& o, size_t d) {
                           return emit_ternary_branches(c, s, t.cond, *t.then_node, *t.else_node, o, d);
                         });
    }
    case MarkupExprKind::Map: {
      const auto& m = expr.as<MarkupExpr::Map>();
      // The item type is settled before the region is opened, so a list whose type cannot be found
      // fails before any of the loop is written.
      JSX_TRY(std::string item_type, map_item_type(ctx, scope, m.list, 0));
      auto deps = subtree_deps(scope, m.list, {*m.node});
      // `loop` points at the node in the tree, and the closure below borrows `loop`. Both hold
      // only while this case is running, so the region's content must be written during the
      // emit_region call.
      MapLoop loop{m.params, item_type, m.list, &*m.node};
      return emit_region(ctx, scope, deps, out, depth,
                         [&loop](EmitCtx& c, const ComponentScope& s, std::string& o, size_t d) {
                           return emit_map_loop(c, s, loop, o, d);
                         });
    }
    case MarkupExprKind::Node: return emit_children(ctx, scope, *expr.as<MarkupExpr::Node>().node, out, depth);
  }
  return Unit{};
}

// Text, a plain expression other than a markup call, or an inline element.
bool is_inline_node(const ComponentScope& scope, const JsxNode& node) {
  if (node.is<JsxNode::Text>()) return true;
  if (const auto* e = node.get_if<JsxNode::Element>()) return is_inline_tag(e->tag);
  const auto* x = node.get_if<JsxNode::Expr>();
  // A markup call is kept out of inline runs because it builds widgets of its own, which cannot be
  // placed inside a label's text.
  return x && x->expr.is<MarkupExpr::Code>() && !is_markup_call(scope, node);
}

}  // namespace

// The whole trimmed expression must be the name: `{ children }` matches, but `{children()}` is
// looked up under that full text and does not.
bool is_markup_call(const ComponentScope& scope, const JsxNode& node) {
  const auto* x = node.get_if<JsxNode::Expr>();
  const auto* code = x ? x->expr.get_if<MarkupExpr::Code>() : nullptr;
  if (!code) return false;
  auto local = scope.local_types.find(trim(code->text));
  return local != scope.local_types.end() && local->second.starts_with("fun(");
}

void write_marker(const ComponentScope& scope, size_t line, std::string& out, size_t depth, bool run) {
  if (scope.file.empty() || line == 0) return;
  out += pad(depth) + "//@ ";
  for (char c : scope.file) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  out += ":" + std::to_string(line) + (run ? "+\n" : "\n");
}

EmitStatus emit_children(EmitCtx& ctx, const ComponentScope& scope, const JsxNode& node, std::string& out,
                         size_t depth) {
  switch (node.kind()) {
    case JsxNodeKind::Element: {
      const auto& e = node.as<JsxNode::Element>();
      write_marker(scope, e.line, out, depth);
      return emit_element(ctx, scope, e.tag, e.attrs, e.children, e.line, out, depth);
    }
    case JsxNodeKind::Text: {
      note_user_ident(ctx, "add_label");
      // Each label is held in a variable with a fresh name, so several text nodes in one function
      // do not declare the same name twice.
      std::string w = fresh_name(ctx, "w");
      out += pad(depth) + "int " + w + " = add_label(app, \"" + escape_quotes(node.as<JsxNode::Text>().text) + "\")\n";
      return Unit{};
    }
    case JsxNodeKind::Expr: return emit_expr_child(ctx, scope, node.as<JsxNode::Expr>().expr, out, depth);
    case JsxNodeKind::Fragment:
      return emit_flow_children(ctx, scope, node.as<JsxNode::Fragment>().children, out, depth);
  }
  return Unit{};
}

EmitStatus emit_flow_children(EmitCtx& ctx, const ComponentScope& scope, const std::vector<JsxNode>& children,
                              std::string& out, size_t depth) {
  // The loop header has no step because each path moves `i` itself: by one for a block node, or to
  // `end` after an inline run.
  for (size_t i = 0; i < children.size();) {
    if (!is_inline_node(scope, children[i])) {
      JSX_CHECK(emit_children(ctx, scope, children[i], out, depth));
      ++i;
      continue;
    }
    // The run is the half-open range from `i` to `end`. It holds at least one node, since
    // `children[i]` has just been found inline, so the loop always advances.
    size_t end = i;
    const JsxNode::Element* first_element = nullptr;
    while (end < children.size() && is_inline_node(scope, children[end])) {
      if (!first_element) first_element = children[end].get_if<JsxNode::Element>();
      ++end;
    }
    // Rich text is used only where an element sits beside other inline content. Text followed by
    // `{name}` stays two labels, a lone `<b>` goes to emit_children, and text followed by `<b>`
    // becomes one markup label.
    if (!first_element || end - i == 1) {
      for (size_t k = i; k < end; ++k) JSX_CHECK(emit_children(ctx, scope, children[k], out, depth));
    } else {
      std::vector<JsxNode> run(children.begin() + static_cast<std::ptrdiff_t>(i),
                               children.begin() + static_cast<std::ptrdiff_t>(end));
      JSX_TRY(std::string markup, inline_markup_literal(ctx, run, first_element->line));
      // Whether the label needs link handling is read from the finished literal, so a link
      // anywhere in the run counts.
      bool link = links_to_route(markup);
      JSX_CHECK(emit_markup_label(ctx, scope, markup, {}, "", link, out, depth));
    }
    i = end;
  }
  return Unit{};
}

// The result includes its surrounding quotes: the text "Hi " followed by `{name}` gives `"Hi
// ${name}"`, and no children give `""`.
EmitResult<std::string> emit_text_element(const std::vector<JsxNode>& children, size_t line) {
  std::string literal = "\"";
  for (const JsxNode& child : children) {
    switch (child.kind()) {
      // Entities are decoded before quotes are escaped. In the other order, a quote written as
      // `&quot;` would appear unescaped and end the literal early.
      case JsxNodeKind::Text: literal += escape_quotes(decode_entities(child.as<JsxNode::Text>().text)); break;
      case JsxNodeKind::Expr: {
        const auto* code = child.as<JsxNode::Expr>().expr.get_if<MarkupExpr::Code>();
        if (!code) return emit_error("only text and `{expr}` can go inside a text element", line);
        std::string_view t = trim(code->text);
        // A plain string literal is spliced in without its quotes, so `{" "}` adds just a space.
        // The length test stops a single quote from counting as both ends, and the search for an
        // inner quote turns away `"a" + "b"`, which also starts and ends with one but must be
        // evaluated as `${…}`.
        if (t.size() >= 2 && t.front() == '"' && t.back() == '"' &&
            t.substr(1, t.size() - 2).find('"') == std::string_view::npos) {
          literal += t.substr(1, t.size() - 2);
        } else {
          literal += "${" + std::string(t) + "}";
        }
        break;
      }
      case JsxNodeKind::Fragment: return emit_error("a fragment inside a text element is not supported", line);
      case JsxNodeKind::Element:
        return emit_error("<" + child.as<JsxNode::Element>().tag +
                              "> inside a text element is not supported; put them side by side in a <div>",
                          line);
    }
  }
  literal += '"';
  return literal;
}

}  // namespace vevez::jsx
