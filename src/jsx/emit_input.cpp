/*
 * Chooses a widget from the input's type and writes the code that creates and binds it. Each
 * supported branch first writes the line that declares the widget variable, because the
 * attributes, value bindings and event handlers that follow refer to it by name. Entries, sliders
 * and check or radio buttons end with value events; the submit button ends with click handlers.
 */
#include "jsx/emit_input.h"

#include "jsx/emit_attrs.h"
#include "jsx/emit_text.h"
#include "jsx/emit_values.h"
#include "jsx/emit_widgets.h"
#include "jsx/try.h"

namespace vevez::jsx {
namespace {

// The match is exact and case-sensitive. All these types share one entry widget; only "password"
// gets an extra line.
bool is_entry_type(std::string_view type) {
  for (std::string_view t : {"text", "password", "email", "url", "tel", "search", "number"}) {
    if (t == type) return true;
  }
  return false;
}

// A slider bound pasted into the creation line: code is renamed; a text
// must be a number, or it would be code too ("low" a name, "1); f(); (" a
// statement) and "1e2" no vesk number.
EmitResult<std::string> slider_bound(const ComponentScope& scope, const Attrs& attrs, std::string_view name,
                                     std::string fallback, size_t line) {
  // An expression wins over a text, and the fallback serves only when neither is present.
  if (auto code = attr_expr(attrs, name)) return rename_through(scope, *code);
  auto text = attr_text(attrs, name);
  if (!text) return fallback;
  if (!is_vesk_decimal(*text)) {
    return emit_error("<input type=\"range\"> " + std::string(name) + " must be a number, got `" + *text + "`", line);
  }
  return *text;
}

}  // namespace

EmitStatus emit_input(EmitCtx& ctx, const ComponentScope& scope, const Attrs& attrs, size_t line, std::string& out,
                      size_t depth) {
  std::string indent = pad(depth);
  // An input without a type text is a plain text entry.
  std::string type = attr_text(attrs, "type").value_or("text");
  std::string classes = string_class(attrs);
  std::optional<std::string> name = attr_text(attrs, "name");
  std::string w = fresh_name(ctx, "w");
  // Captures by reference and appends to out, so it may be called only after the creation line has
  // been written.
  auto common = [&] { return emit_common_attrs(ctx, scope, w, attrs, classes, name, out, depth); };
  if (is_entry_type(type)) {
    note_user_ident(ctx, "add_entry");
    out += indent + "int " + w + " = add_entry(app, \"" + escape_quotes(attr_text(attrs, "placeholder").value_or("")) +
           "\")\n";
    if (type == "password") {
      note_user_ident(ctx, "set_password");
      out += indent + "set_password(app, " + w + ", 1)\n";
    }
    JSX_CHECK(common());
    JSX_CHECK(emit_value_attr(ctx, scope, w, attrs, out, depth));
    return emit_value_events(ctx, scope, w, attrs, "string", "get_text", out, depth);
  }
  if (type == "range") {
    // Both bounds are checked before anything is appended, so a bad one leaves out unchanged.
    JSX_TRY(std::string min, slider_bound(scope, attrs, "min", "0", line));
    JSX_TRY(std::string max, slider_bound(scope, attrs, "max", "100", line));
    note_user_ident(ctx, "add_slider");
    auto value = attr_expr(attrs, "value");
    // Without a value expression the slider starts at its lower bound: min "10" and no max give
    // add_slider(app, 10, 100, 10).
    std::string initial = value ? rename_through(scope, *value) : min;
    out += indent + "int " + w + " = add_slider(app, " + min + ", " + max + ", " + initial + ")\n";
    JSX_CHECK(common());
    // The setter gets the expression as written, together with the scope, while the creation line
    // above took the renamed form.
    if (value) JSX_CHECK(emit_bound_setter(ctx, scope, w, *value, "set_value", out, depth));
    return emit_value_events(ctx, scope, w, attrs, "int", "get_value", out, depth);
  }
  if (type == "checkbox" || type == "radio") {
    std::string label = quote_literal(scope, attrs, "label").value_or("\"\"");
    // Only a checkbox can bind its checked state to an expression. A radio button takes its start
    // value, "1" or "0", from has_checked and gets no setter.
    auto checked_expr = type == "checkbox" ? attr_expr(attrs, "checked") : std::nullopt;
    std::string checked =
        checked_expr ? "__bool_to_int(" + rename_through(scope, *checked_expr) + ")" : (has_checked(attrs) ? "1" : "0");
    std::string ctor = type == "checkbox" ? "add_checkbox" : "add_radio";
    note_user_ident(ctx, ctor);
    out += indent + "int " + w + " = " + ctor + "(app, " + label + ", " + checked + ")\n";
    JSX_CHECK(common());
    if (checked_expr) {
      // The bound expression is wrapped in the same conversion as the start value, so creation and
      // later updates both pass an int.
      JSX_CHECK(emit_bound_setter(ctx, scope, w, "__bool_to_int(" + *checked_expr + ")", "set_checked", out, depth));
    }
    return emit_value_events(ctx, scope, w, attrs, "bool", "get_checked", out, depth);
  }
  if (type == "submit") {
    note_user_ident(ctx, "add_button");
    out += indent + "int " + w + " = add_button(app, \"" + escape_quotes(attr_text(attrs, "value").value_or("Submit")) +
           "\")\n";
    Attrs marked = attrs;  // its click registration carries the menu and drops
    // The mark goes on a copy: emit_common_attrs sees "__button", while emit_click_handlers below
    // still gets the attributes as the element had them.
    marked.push_back(JsxAttr{"__button", AttrValue::Bare{}});
    JSX_CHECK(emit_common_attrs(ctx, scope, w, marked, classes, name, out, depth));
    return emit_click_handlers(ctx, scope, w, attrs, out, depth);
  }
  return emit_error("<input type=\"" + type + "\"> is not supported (text, password, checkbox, range, radio, submit)",
                    line);
}

}  // namespace vevez::jsx
