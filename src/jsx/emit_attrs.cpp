/*
 * Writes the generated program text for the attributes and handlers a widget takes, appending
 * lines to `out` and noting in `ctx` the runtime names those lines use. Handlers go through two
 * stages: menu_and_drop_branches writes the setup lines and returns dispatch branches as text,
 * then emit_common_attrs or emit_click_handlers puts those branches into a single registration.
 * Which of the two does so depends on the attributes present, and their conditions must stay in
 * step, or a later registration would displace an earlier one. An error returns at once, leaving
 * in `out` whatever was already appended.
 */
#include "jsx/emit_attrs.h"

#include "jsx/chars.h"
#include "jsx/class_check.h"
#include "jsx/emit_handlers.h"
#include "jsx/emit_scope.h"
#include "jsx/emit_text.h"
#include "jsx/try.h"

namespace vevez::jsx {
namespace {

bool has_any(const Attrs& attrs, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (has_attr(attrs, name)) return true;
  }
  return false;
}

// hidden and disabled: bare turns the property off; code binds it to the
// expression being false.
EmitStatus emit_flag_attr(EmitCtx& ctx, const ComponentScope& scope, std::string_view widget, const JsxAttr& attr,
                          std::string_view setter, std::string& out, size_t depth) {
  // A bare `hidden` on widget `w3` gives `set_visible(app, w3, 0)`, a fixed line with no binding
  // to keep up to date.
  if (attr.value.is<AttrValue::Bare>()) {
    note_user_ident(ctx, setter);
    out += pad(depth) + std::string(setter) + "(app, " + std::string(widget) + ", 0)\n";
    return Unit{};
  }
  const auto* e = attr.value.get_if<AttrValue::Expr>();
  const auto* code = e ? e->expr.get_if<MarkupExpr::Code>() : nullptr;
  if (!code) return Unit{};
  // Both attributes name the opposite of what their setter takes, so `hidden={busy}` binds
  // set_visible to `__not_to_int(busy)`.
  return emit_bound_setter(ctx, scope, widget, "__not_to_int(" + code->text + ")", setter, out, depth);
}

// A menu label as one item of the runtime's tab-separated list: a tab or a
// line break inside it would split it, shifting every later item's index.
std::string menu_label(std::string_view label) {
  // Each separator is swapped for one space, so "Save\tAs" becomes "Save As" and the label keeps
  // its length.
  std::string out(label);
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

}  // namespace

EmitStatus emit_common_attrs(EmitCtx& ctx, const ComponentScope& scope, std::string_view widget, const Attrs& attrs,
                             std::string_view classes, const std::optional<std::string>& name, std::string& out,
                             size_t depth) {
  std::string indent = pad(depth), w(widget);
  // Classes made only of whitespace count as none, and no add_class line is written.
  std::string_view trimmed = trim(classes);
  if (!trimmed.empty()) {
    note_user_ident(ctx, "add_class");
    warn_unknown_classes(ctx, classes);
    out += indent + "add_class(app, " + w + ", \"" + escape_quotes(trimmed) + "\")\n";
  }
  // The test is whether a name was given, not whether it has text: an empty given name still
  // writes set_name and still hides the attribute. The given name is quoted here, while the
  // attribute's text comes from quote_literal and is inserted as it stands.
  if (name) {
    note_user_ident(ctx, "set_name");
    out += indent + "set_name(app, " + w + ", \"" + escape_quotes(*name) + "\")\n";
  } else if (auto expr = quote_literal(scope, attrs, "name")) {
    note_user_ident(ctx, "set_name");
    out += indent + "set_name(app, " + w + ", " + *expr + ")\n";
  }
  if (auto title = attr_text(attrs, "title")) {
    note_user_ident(ctx, "set_tooltip");
    out += indent + "set_tooltip(app, " + w + ", \"" + escape_quotes(*title) + "\")\n";
  }
  // The second list names attributes whose own writers register a handler for the widget. With
  // `onDrop` alone the registration is made here; with `onDrop` and `onClick` it is left to
  // emit_click_handlers, which fetches the same branches. An attribute that gains its own
  // registration elsewhere has to join this list.
  if (!attrs.empty() && has_any(attrs, {"onDrop", "onDropText", "onContextMenu"}) &&
      !has_any(attrs, {"onClick", "__button", "__events", "onInput", "onKeyDown", "onChange", "onSubmit"})) {
    // This call also appends the setup lines to `out`, so they stand before the registration that
    // relies on them.
    JSX_TRY(std::vector<std::string> branches, menu_and_drop_branches(ctx, scope, widget, attrs, out, depth));
    if (!branches.empty()) {
      note_user_ident(ctx, "poll_detail");
      out += dispatch_registration(widget, branches, depth);
    }
  }
  // These lines follow the order in which the attributes were written, and a repeated attribute
  // writes its line again.
  for (const JsxAttr& attr : attrs) {
    if (attr.name == "hidden") {
      JSX_CHECK(emit_flag_attr(ctx, scope, widget, attr, "set_visible", out, depth));
    } else if (attr.name == "disabled") {
      JSX_CHECK(emit_flag_attr(ctx, scope, widget, attr, "set_enabled", out, depth));
    } else if (attr.name == "autoFocus") {
      note_user_ident(ctx, "set_focus");
      out += indent + "set_focus(app, " + w + ")\n";
    }
  }
  return Unit{};
}

// `types` matters only for arrow functions, and `line` only for error messages. A plain expression
// is renamed and returned without a check that it can be called.
EmitResult<std::string> handler_fun(EmitCtx& ctx, const ComponentScope& scope, const AttrValue& value,
                                    const std::vector<std::string>& types, size_t line) {
  if (const auto* s = value.get_if<AttrValue::Str>()) {
    return emit_error(
        "`\"" + s->text + "\"` is a string; a handler is a function: onClick={() => …} or onClick={" + s->text + "}",
        line);
  }
  const auto* e = value.get_if<AttrValue::Expr>();
  if (e) {
    if (const auto* code = e->expr.get_if<MarkupExpr::Code>()) return rename_through(scope, trim(code->text));
    if (const auto* lambda = e->expr.get_if<MarkupExpr::Lambda>()) {
      // The arrow function gets its own copy of the scope, so its parameter types and dropped
      // renames end with it and do not leak into the handlers that follow.
      ComponentScope inner = scope;
      std::string decls;
      for (size_t i = 0; i < lambda->params.size(); ++i) {
        const std::string& param = lambda->params[i];
        // With types {"int"} and parameters `(a, b)` the head becomes `int a, auto b`.
        std::string type = i < types.size() ? types[i] : "auto";
        inner.local_types[param] = type;
        // A parameter hides a component name spelled the same. If state `x` is renamed to
        // `__App__x`, the body of `(x) => …` must keep plain `x`, or it would read the state
        // instead of its argument.
        inner.rename.names.erase(param);
        if (i) decls += ", ";
        decls += type + " " + param;
      }
      if (lambda->body.is<LambdaBody::Markup>()) return emit_error("a handler cannot return markup", line);
      return "fun(" + decls + ") : void { " + lower_handler_code(ctx, inner, lambda_code(*lambda)) + " }";
    }
  }
  return emit_error("a handler is a function: onClick={() => …}", line);
}

// There are three outcomes: an empty optional without the attribute, an error for a value that is
// not a list of items, or the branch text. In the last case the context_menu line has already gone
// to `out`, so the caller has only the branch left to place.
EmitResult<std::optional<std::string>> emit_context_menu(EmitCtx& ctx, const ComponentScope& scope,
                                                         std::string_view widget, const Attrs& attrs, std::string& out,
                                                         size_t depth) {
  const JsxAttr* menu = nullptr;
  for (const JsxAttr& attr : attrs) {
    if (attr.name == "onContextMenu") {
      menu = &attr;
      break;
    }
  }
  if (!menu) return std::optional<std::string>{};
  const auto* e = menu->value.get_if<AttrValue::Expr>();
  const auto* code = e ? e->expr.get_if<MarkupExpr::Code>() : nullptr;
  if (!code) return emit_error("onContextMenu={[[\"Label\", () => …], …]}");
  auto items = parse_menu_items(code->text);
  if (!items) return emit_error(items.error());
  for (const char* name : {"context_menu", "menu_choice", "EV_MENU", "poll_detail"}) note_user_ident(ctx, name);
  std::string indent = pad(depth), labels;
  // Tabs are added after each label has been cleaned, so the tabs in the list are exactly the item
  // boundaries. "Cut" and "Copy" join as "Cut\tCopy", which makes Copy item 1.
  for (size_t i = 0; i < items->size(); ++i) {
    if (i) labels += '\t';
    labels += menu_label((*items)[i].label);
  }
  out += indent + "context_menu(app, " + std::string(widget) + ", \"" + escape_quotes(labels) + "\")\n";
  std::vector<std::string> branches;
  for (size_t i = 0; i < items->size(); ++i) {
    std::string_view handler = trim((*items)[i].handler);
    if (handler.empty()) continue;  // the item keeps its index
    JSX_TRY(std::string fn, emit_arrow_handler(ctx, scope, handler, 0));
    // The number is the position in the full list, not among the branches: of three items where
    // the middle one has no handler, the tests written are for 0 and 2.
    branches.push_back("if (__c == " + std::to_string(i) + ") { " + fn + "() }");
  }
  // `__d` is not declared in this text, so it must be in scope wherever the branch is pasted. The
  // item tests are chained with else, so one choice runs at most one handler. If no item has a
  // handler the branch is still returned, with only the `__c` line inside.
  return std::optional<std::string>{"if (__d == EV_MENU()) { int __c = menu_choice(app)\n" + indent + "    " +
                                    join(branches, "\n" + indent + "    else ") + " }"};
}

// Each call writes the setup lines again, so it should run once per widget. The setup lines go to
// `out` in the same order as the branches: menu, then drops.
EmitResult<std::vector<std::string>> menu_and_drop_branches(EmitCtx& ctx, const ComponentScope& scope,
                                                            std::string_view widget, const Attrs& attrs,
                                                            std::string& out, size_t depth) {
  std::vector<std::string> branches;
  JSX_TRY(std::optional<std::string> menu, emit_context_menu(ctx, scope, widget, attrs, out, depth));
  if (menu) branches.push_back(std::move(*menu));
  JSX_TRY(std::vector<std::string> drops, emit_drop_targets(ctx, scope, widget, attrs, out, depth));
  branches.insert(branches.end(), drops.begin(), drops.end());
  return branches;
}

// `action` is statement text, not a function: `save()` on `w2` without branches gives `__on(w2,
// fun() : void { save() })`.
void register_action(EmitCtx& ctx, std::string_view widget, const std::vector<std::string>& branches,
                     std::string_view action, std::string& out, size_t depth) {
  if (branches.empty()) {
    out += pad(depth) + "__on(" + std::string(widget) + ", fun() : void { " + std::string(action) + " })\n";
    return;
  }
  note_user_ident(ctx, "poll_detail");
  out += dispatch_registration(widget, branches, action, depth);
}

EmitStatus emit_click_handlers(EmitCtx& ctx, const ComponentScope& scope, std::string_view widget, const Attrs& attrs,
                               std::string& out, size_t depth) {
  // The menu and the drops join the click in one registration: the
  // dispatcher runs only the last one made for a widget.
  JSX_TRY(std::vector<std::string> branches, menu_and_drop_branches(ctx, scope, widget, attrs, out, depth));
  const JsxAttr* click = nullptr;
  for (const JsxAttr& attr : attrs) {
    if (attr.name == "onClick") {
      click = &attr;
      break;
    }
  }
  if (click) {
    // No parameter types are passed, so an arrow function such as `(e) => …` gets `auto e`.
    JSX_TRY(std::string fn, handler_fun(ctx, scope, click->value, {}, 0));
    // Alone, the function text is registered directly. Beside branches it has to be a statement,
    // hence the added `()` that calls it in place.
    if (branches.empty()) {
      out += pad(depth) + "__on(" + std::string(widget) + ", " + fn + ")\n";
    } else {
      register_action(ctx, widget, branches, fn + "()", out, depth);
    }
  } else if (!branches.empty()) {
    // A widget with a menu or drop targets but no click still needs its registration; with none of
    // the three, nothing is written.
    note_user_ident(ctx, "poll_detail");
    out += dispatch_registration(widget, branches, depth);
  }
  return Unit{};
}

}  // namespace vevez::jsx
