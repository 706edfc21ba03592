/*
 * Turns a virtual list element into program text that creates one list view and fills it with a
 * line of markup per item. emit_virtual_list checks the shape of the list and its row before it
 * writes anything to out, then appends the widget, the fill code and the event registration in
 * that order. Declarations that must outlive the surrounding code go to ctx.module_decls. The fill
 * code either runs once in place or sits in a function that a watch calls again. event_branch
 * supplies the handler branches for the registration.
 */
#include "jsx/emit_vlist.h"

#include "jsx/chars.h"
#include "jsx/class_check.h"
#include "jsx/emit_attrs.h"
#include "jsx/emit_handlers.h"
#include "jsx/emit_inline.h"
#include "jsx/emit_region.h"
#include "jsx/emit_scope.h"
#include "jsx/emit_text.h"
#include "jsx/try.h"

namespace vevez::jsx {
namespace {

// Builds one branch of the dispatcher, entered when __d equals kind. An inline arrow gets its
// first parameter bound to value, with that declaration placed before the lowered body; other code
// is taken as a function and called with value. So onSelect={pick} with the value v gives if (__d
// == EV_CHANGE()) { pick(v) }. A text or bare attribute is an error.
EmitResult<std::string> event_branch(EmitCtx& ctx, const ComponentScope& scope, const JsxAttr& attr,
                                     std::string_view kind, std::string_view type, const std::string& value,
                                     const std::string& indent) {
  std::string body;
  const auto* e = attr.value.get_if<AttrValue::Expr>();
  const auto* code = e ? e->expr.get_if<MarkupExpr::Code>() : nullptr;
  const auto* lambda = e ? e->expr.get_if<MarkupExpr::Lambda>() : nullptr;
  if (lambda) {
    if (lambda->body.is<LambdaBody::Markup>()) return emit_error(attr.name + " cannot return markup");
    BoundParam bound = bind_first_param(scope, *lambda, type, value, indent);
    body = bound.decl + lower_handler_code(ctx, bound.scope, lambda_code(*lambda));
  } else if (code) {
    body = rename_through(scope, trim(code->text)) + "(" + value + ")";
  } else {
    return emit_error(attr.name + " needs a function: " + attr.name + "={(x) => …}");
  }
  note_user_ident(ctx, "poll_detail");
  note_user_ident(ctx, kind);
  note_user_ident(ctx, kind == "EV_SCROLL" ? "scroll_edge" : "listview_selected");
  return "if (__d == " + std::string(kind) + "()) { " + body + " }";
}

}  // namespace

EmitStatus emit_virtual_list(EmitCtx& ctx, const ComponentScope& scope, const Attrs& attrs, const Nodes& children,
                             size_t line, std::string& out, size_t depth) {
  std::string classes = string_class(attrs);
  std::optional<std::string> name = attr_text(attrs, "name");
  const MarkupExpr::Map* map = nullptr;
  for (const JsxNode& child : children) {
    const auto* x = child.get_if<JsxNode::Expr>();
    // The first map expression is used: children before it are passed over and those after it are
    // not looked at.
    if ((map = x ? x->expr.get_if<MarkupExpr::Map>() : nullptr)) break;
  }
  if (!map) return emit_error("a virtual list holds one `{items.map((x) => <li>…</li>)}`", line);
  Nodes row{*map->node};
  if (const auto* e = map->node->get_if<JsxNode::Element>()) {
    if (e->tag != "p" && e->tag != "li" && e->tag != "div" && e->tag != "span") {
      return emit_error("a virtual list row is a <li> of text and inline tags, not <" + e->tag + ">", line);
    }
    // The row's outer element only wraps: its tag is checked, then its children become the row. e
    // points into map->node, so overwriting row leaves it valid.
    row = e->children;
  }
  for (const JsxNode& node : row) {
    const auto* e = node.get_if<JsxNode::Element>();
    if (e && !is_inline_tag(e->tag)) {
      return emit_error(
          "a virtual list row is text and inline tags (<b>, <i>, <span class>, <a>…): rows are built on demand, so "
          "they cannot hold buttons or inputs -- use a plain <ul> for those",
          line);
    }
  }
  JSX_TRY(std::string item_type, map_item_type(ctx, scope, map->list, line));
  // The generated for loop needs a variable even when the arrow declares no parameter.
  std::string item = map->params.empty() ? "__item" : map->params[0];
  const std::string* index = map->params.size() >= 2 ? &map->params[1] : nullptr;
  ComponentScope row_scope = loop_scope(scope, item, item_type, index);
  JSX_TRY(std::string row_text, inline_markup_literal(ctx, row, line));
  // The row is renamed through row_scope, which knows the item and the index. The list expression
  // further down uses the outer scope, because it is evaluated outside the loop body.
  row_text = rename_through(row_scope, row_text);

  std::string w = fresh_name(ctx, "w"), indent = pad(depth), inside = indent + "    ";
  for (const char* n : {"add_listview", "listview_clear", "listview_add"}) note_user_ident(ctx, n);
  out += indent + "int " + w + " = add_listview(app, " + std::to_string(height_of(classes).value_or(0)) + ")\n";
  // The view's own events, its menu and its drops share one registration:
  // the dispatcher runs only the last one made for a widget.
  const JsxAttr* select = first_attr(attrs, {"onSelect"});
  const JsxAttr* activate = first_attr(attrs, {"onActivate"});
  const JsxAttr* scroll = first_attr(attrs, {"onScroll"});
  // The marker goes into a copy, so attrs stays as written for menu_and_drop_branches below.
  Attrs common = attrs;
  if (select || activate || scroll) common.push_back(JsxAttr{"__events", AttrValue::Bare{}});
  JSX_CHECK(emit_common_attrs(ctx, scope, w, common, classes, name, out, depth));
  // Inside a region deps stays empty, so the fill code is written in place without a watch of its
  // own.
  std::vector<std::string> deps =
      scope.in_region ? std::vector<std::string>{} : subtree_deps(scope, map->list, {*map->node});
  // w is declared where out is pasted, but a module-level watch can run the fill later, so the
  // widget number is also kept in a module variable. It must be assigned before the fill code
  // reads it.
  std::string wid = fresh_name(ctx, "wid");
  ctx.module_decls += "int " + wid + " = 0\n";
  out += indent + wid + " = " + w + "\n";
  note_user_ident(ctx, "listview_selected");
  note_user_ident(ctx, "listview_set_selected");
  // The selection is read before the clear and set again after the last row is added, so a refill
  // puts it back by row number.
  std::string body =
      "int __sel = listview_selected(app, " + wid + ")\n" + inside + "listview_clear(app, " + wid + ")\n";
  // The index is a separate counter raised after each listview_add: the first row sees 0, the
  // second 1.
  if (index) body += inside + "int " + *index + " = 0\n";
  body += inside + "for (" + item_type + " " + item + " in " + rename_through(scope, map->list) +
          ") { listview_add(app, " + wid + ", " + row_text + ")";
  if (index) body += "  " + *index + " = " + *index + " + 1";
  body += " }\n" + inside + "listview_set_selected(app, " + wid + ", __sel)";
  if (!deps.empty()) {
    std::string fill = fresh_name(ctx, "fill");
    // fill begins as an empty function, so the watch has something to call until the real body is
    // assigned. The direct call after that assignment does the first fill.
    ctx.module_decls += "fun() : void " + fill + " = fun() : void { }\n";
    ctx.module_decls += "watch (" + join(deps, ", ") + ") { " + fill + "() }\n";
    out += indent + fill + " = fun() : void { " + body + " }\n" + indent + fill + "()\n";
  } else {
    out += indent + body + "\n";
  }
  // This is pasted as text into the branches, so the selection is read when the event arrives, not
  // when the list is built.
  std::string selected = "listview_selected(app, " + wid + ")";
  std::vector<std::string> branches;
  if (select) {
    JSX_TRY(std::string b, event_branch(ctx, scope, *select, "EV_CHANGE", "int", selected, indent));
    branches.push_back(std::move(b));
  }
  if (activate) {
    JSX_TRY(std::string b, event_branch(ctx, scope, *activate, "EV_ACTIVATE", "int", selected, indent));
    branches.push_back(std::move(b));
  }
  if (scroll) {
    JSX_TRY(std::string b, event_branch(ctx, scope, *scroll, "EV_SCROLL", "string", "scroll_edge(app)", indent));
    branches.push_back(std::move(b));
  }
  // With no handler of its own the list had no __events marker either, so no registration is
  // written here.
  if (branches.empty()) return Unit{};
  JSX_TRY(std::vector<std::string> others, menu_and_drop_branches(ctx, scope, w, attrs, out, depth));
  branches.insert(branches.end(), others.begin(), others.end());
  out += dispatch_registration(w, branches, depth);
  return Unit{};
}

}  // namespace vevez::jsx
