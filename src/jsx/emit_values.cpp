/*
 * Writes the widgets that show text or a value, and the handlers that report input from them. Text
 * widgets and markup labels share emit_bound_widget, which creates the widget and, if its text
 * reads state, adds an update closure; the common attributes and event registrations follow, since
 * they refer to the widget variable. Value widgets use emit_value_attr for their content and
 * emit_value_events for input. The latter registers a lone change handler directly and otherwise
 * gathers every event of the widget into one dispatch.
 */
#include "jsx/emit_values.h"

#include <optional>
#include <vector>

#include "jsx/chars.h"
#include "jsx/emit_attrs.h"
#include "jsx/emit_handlers.h"
#include "jsx/emit_scope.h"
#include "jsx/emit_text.h"
#include "jsx/try.h"

namespace vevez::jsx {
namespace {

// `int w = ctor(app, text)` and, when the text reads state, the bound form
// whose watch updates it through `setter`; the update is not called, the
// constructor has set the text already.
void emit_bound_widget(EmitCtx& ctx, const ComponentScope& scope, std::string_view widget, std::string_view ctor,
                       std::string_view setter, std::string_view text, std::string& out, size_t depth) {
  // Dependencies are looked up from the text as the source has it; the generated code uses the
  // renamed text.
  std::vector<std::string> deps = bound_deps(scope, text);
  std::string mapped = rename_through(scope, text), indent = pad(depth), w(widget);
  out += indent + "int " + w + " = " + std::string(ctor) + "(app, " + mapped + ")\n";
  // Text that reads no watched state needs no more than the constructor call.
  if (deps.empty()) return;
  std::string upd = fresh_name(ctx, "upd");
  std::string wid = fresh_name(ctx, "wid");
  note_user_ident(ctx, setter);
  add_bound_decls(ctx, wid, upd, deps);
  // The closure runs later, so it reads the widget from the module-level `wid` and not from the
  // local variable; this assignment must come after the constructor line.
  out += indent + wid + " = " + w + "\n";
  out += indent + upd + " = fun() : void { " + std::string(setter) + "(app, " + wid + ", " + mapped + ") }\n";
}

// Returns code, not a value. The comparison with 1 turns the result of get_checked into the bool
// that the handler expects.
std::string value_of(std::string_view widget, std::string_view type, std::string_view getter) {
  if (type == "bool") return "get_checked(app, " + std::string(widget) + ") == 1";
  return std::string(getter) + "(app, " + std::string(widget) + ")";
}

// onChange or onInput alone: the handler is registered directly. The
// writers' summary speaks of one dispatch for every value widget; the
// owning description keeps this plain path, and so does this.
EmitStatus emit_change_only(EmitCtx& ctx, const ComponentScope& scope, std::string_view widget, const Attrs& attrs,
                            std::string_view type, std::string_view getter, std::string& out, size_t depth) {
  // first_attr yields a single attribute, so an element with both onInput and onChange gets one
  // handler.
  const JsxAttr* change = first_attr(attrs, {"onInput", "onChange"});
  if (!change) return Unit{};
  note_user_ident(ctx, getter);
  std::string value = value_of(widget, type, getter), indent = pad(depth), handler;
  const auto* e = change->value.get_if<AttrValue::Expr>();
  const auto* code = e ? e->expr.get_if<MarkupExpr::Code>() : nullptr;
  const auto* lambda = e ? e->expr.get_if<MarkupExpr::Lambda>() : nullptr;
  if (code) {
    std::string_view name = trim(code->text);
    std::string mapped = rename_through(scope, name);
    auto known = scope_type_of(scope, name);
    // A handler known to take no parameters is registered by its name. One of type "fun(string) :
    // void", or of unknown type, is wrapped in a closure that reads the current value and passes
    // it on: save becomes "fun() : void { save(getter(app, w)) }".
    handler = known && fun_param_types(*known).empty() ? mapped : "fun() : void { " + mapped + "(" + value + ") }";
  } else if (lambda) {
    if (lambda->body.is<LambdaBody::Markup>()) return emit_error("onChange cannot return markup");
    BoundParam bound = bind_first_param(scope, *lambda, type, value, indent);
    // The declaration for the lambda's parameter precedes the body, and the body is lowered in the
    // scope that bind_first_param returned, where that parameter is known.
    handler = "fun() : void { " + bound.decl + lower_handler_code(ctx, bound.scope, lambda_code(*lambda)) + " }";
  } else {
    return emit_error("onChange needs a function: onChange={(v) => …}");
  }
  out += indent + "__on(" + std::string(widget) + ", " + handler + ")\n";
  return Unit{};
}

}  // namespace

EmitStatus emit_text_widget(EmitCtx& ctx, const ComponentScope& scope, std::string_view ctor, std::string_view text,
                            const Attrs& attrs, const NamePairs& extra, std::string& out, size_t depth) {
  std::string w = fresh_name(ctx, "w");
  note_user_ident(ctx, ctor);
  // A leading "class" pair replaces the class attribute instead of adding to it, so the caller
  // must merge the two beforehand, as the table cells do with their bold prefix.
  std::string classes = !extra.empty() && extra[0].first == "class" ? extra[0].second : string_class(attrs);
  std::optional<std::string> name = attr_text(attrs, "name");
  emit_bound_widget(ctx, scope, w, ctor, "set_widget_text", text, out, depth);
  if (ctor != "add_button") return emit_common_attrs(ctx, scope, w, attrs, classes, name, out, depth);
  // The marker goes on a copy for emit_common_attrs; the click handlers are read from the caller's
  // own attributes.
  Attrs marked = attrs;
  marked.push_back(JsxAttr{"__button", AttrValue::Bare{}});
  JSX_CHECK(emit_common_attrs(ctx, scope, w, marked, classes, name, out, depth));
  return emit_click_handlers(ctx, scope, w, attrs, out, depth);
}

EmitStatus emit_markup_label(EmitCtx& ctx, const ComponentScope& scope, std::string_view markup, const Attrs& attrs,
                             std::string_view classes, bool link, std::string& out, size_t depth) {
  std::string w = fresh_name(ctx, "w");
  note_user_ident(ctx, "add_markup");
  emit_bound_widget(ctx, scope, w, "add_markup", "set_markup", markup, out, depth);
  if (!link) return emit_common_attrs(ctx, scope, w, attrs, classes, attr_text(attrs, "name"), out, depth);
  // A label's links, its menu and its drops share one registration.
  Attrs marked = attrs;
  marked.push_back(JsxAttr{"__events", AttrValue::Bare{}});
  JSX_CHECK(emit_common_attrs(ctx, scope, w, marked, classes, attr_text(attrs, "name"), out, depth));
  // Collected before the registration because register_action takes the branches as an argument.
  // Lines that this call writes to `out` therefore come ahead of it.
  JSX_TRY(std::vector<std::string> branches, menu_and_drop_branches(ctx, scope, w, attrs, out, depth));
  note_user_ident(ctx, "link_uri");
  // The action for a followed link: an app with routes pushes the link's target, one without
  // prints it.
  std::string follow = ctx.routes.empty() ? "println(\"link: \" + link_uri(app))" : "__route_push(link_uri(app))";
  register_action(ctx, w, branches, follow, out, depth);
  return Unit{};
}

EmitStatus emit_value_attr(EmitCtx& ctx, const ComponentScope& scope, std::string_view widget, const Attrs& attrs,
                           std::string& out, size_t depth) {
  // The two readings exclude each other for one attribute: value={draft} is code and may be
  // watched, while value="abc" or value={42} is fixed text and is set once. Without a value
  // attribute nothing is written.
  if (auto expr = attr_expr(attrs, "value")) {
    return emit_bound_setter(ctx, scope, widget, *expr, "set_widget_text", out, depth);
  }
  if (auto text = attr_text(attrs, "value")) {
    note_user_ident(ctx, "set_widget_text");
    out += pad(depth) + "set_widget_text(app, " + std::string(widget) + ", \"" + escape_quotes(*text) + "\")\n";
  }
  return Unit{};
}

EmitStatus emit_value_events(EmitCtx& ctx, const ComponentScope& scope, std::string_view widget, const Attrs& attrs,
                             std::string_view type, std::string_view getter, std::string& out, size_t depth) {
  // Without input events of its own the widget's menu and drops are
  // registered by the common attributes; with them, they join this one
  // dispatch (else one registration would hide the other).
  if (!first_attr(attrs, {"onInput", "onChange", "onSubmit", "onKeyDown"})) return Unit{};
  // A lone onChange takes the direct path. Add onContextMenu and it needs the dispatch below, so
  // that the change and the menu are told apart by event kind.
  if (!first_attr(attrs, {"onDropText", "onDrop", "onSubmit", "onKeyDown", "onContextMenu"})) {
    return emit_change_only(ctx, scope, widget, attrs, type, getter, out, depth);
  }
  std::string value = value_of(widget, type, getter), indent = pad(depth);
  note_user_ident(ctx, getter);
  note_user_ident(ctx, "poll_detail");
  // One possible event: the function naming its kind, the attribute that handles it (null when
  // absent), and the type and code of the value handed to the handler.
  struct Entry {
    std::string_view kind;
    const JsxAttr* attr;
    std::string_view type;
    std::string value;
  };
  // Their order here is the order of the branches. Submit receives the widget's value just as
  // change does, while a key handler receives the key's name as a string.
  const Entry entries[] = {
      {"EV_CHANGE", first_attr(attrs, {"onInput", "onChange"}), type, value},
      {"EV_ACTIVATE", first_attr(attrs, {"onSubmit"}), type, value},
      {"EV_KEY", first_attr(attrs, {"onKeyDown"}), "string", "key_name(app)"},
  };
  std::vector<std::string> branches;
  for (const Entry& entry : entries) {
    if (!entry.attr) continue;
    note_user_ident(ctx, entry.kind);
    if (entry.kind == "EV_KEY") {
      note_user_ident(ctx, "key_name");
      note_user_ident(ctx, "watch_keys");
      // Goes to `out` at once, whereas the branches are held back, so key watching is set up
      // before the registration is written.
      out += indent + "watch_keys(app, " + std::string(widget) + ")\n";
    }
    JSX_TRY(std::string body, emit_handler(ctx, scope, entry.attr->value, entry.type, entry.value, indent));
    // `__d` is the event kind that dispatch_registration reads from poll_detail at the start of
    // the closure, so the branch makes sense only inside that text.
    branches.push_back("if (__d == " + std::string(entry.kind) + "()) { " + body + " }");
  }
  JSX_TRY(std::vector<std::string> others, menu_and_drop_branches(ctx, scope, widget, attrs, out, depth));
  branches.insert(branches.end(), others.begin(), others.end());
  // The list is not empty at this point: the first check above guarantees at least one input
  // event, and each of those has added a branch. Menu and drop branches come after them.
  out += dispatch_registration(widget, branches, depth);
  return Unit{};
}

}  // namespace vevez::jsx
