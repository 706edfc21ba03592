/*
 * Writes the program text for the widget tags. emit_widget picks a writer by tag; a typical writer
 * appends the line that creates the widget under a fresh name, then the common attributes, then
 * the setters and events that refer to that name. Text in out is in execution order, so the
 * creating line has to come first. ctx gathers the runtime names, helpers and imports which that
 * text uses. Errors come back as a status, and out may by then hold part of the element.
 */
#include "jsx/emit_widgets.h"

#include "jsx/chars.h"
#include "jsx/class_check.h"
#include "jsx/emit_attrs.h"
#include "jsx/emit_children.h"
#include "jsx/emit_element.h"
#include "jsx/emit_scope.h"
#include "jsx/emit_values.h"
#include "jsx/try.h"

namespace vevez::jsx {
namespace {

// An absent attribute and text that read_decimal_int rejects both give nullopt, so a caller's
// value_or treats them alike: rows="many" counts as no rows at all.
std::optional<int64_t> int_attr(const Attrs& attrs, std::string_view name) {
  auto text = attr_text(attrs, name);
  return text ? read_decimal_int(*text) : std::nullopt;
}

// Shorthand for writers that use the element's classes unchanged. emit_container calls
// emit_common_attrs itself because it may add classes.
EmitStatus common(EmitCtx& ctx, const ComponentScope& scope, const std::string& w, const ElementIn& e, std::string& out,
                  size_t depth) {
  return emit_common_attrs(ctx, scope, w, e.attrs, e.classes, e.name, out, depth);
}

// The source is tested in a fixed order: an icon, code of type byte[], other code, an http or
// https address, and last a plain path. A missing src ends up as an empty path.
EmitStatus emit_image(EmitCtx& ctx, const ComponentScope& scope, const ElementIn& e, std::string& out, size_t depth) {
  if (attr_text(e.attrs, "icon")) return emit_icon(ctx, scope, e.attrs, e.line, out, depth);
  // The attribute wins over the class, and 0 is used when neither gives a number: width="64"
  // without any height yields 64, 0.
  int64_t width = int_attr(e.attrs, "width").value_or(width_of(e.classes).value_or(0));
  int64_t height = int_attr(e.attrs, "height").value_or(height_of(e.classes).value_or(0));
  std::string size = std::to_string(width) + ", " + std::to_string(height);
  std::string w = fresh_name(ctx, "w"), indent = pad(depth);
  if (auto source = attr_expr(e.attrs, "src")) {
    // Bytes can be handed over when the image is created; the bound setter then uses the same
    // expression with set_image_bytes.
    if (scope_type_of(scope, *source) == "byte[]") {
      note_user_ident(ctx, "add_image_bytes");
      out += indent + "int " + w + " = add_image_bytes(app, " + rename_through(scope, *source) + ", " + size + ")\n";
      JSX_CHECK(common(ctx, scope, w, e, out, depth));
      return emit_bound_setter(ctx, scope, w, *source, "set_image_bytes", out, depth);
    }
    note_user_ident(ctx, "add_image");
    emit_image_imports(ctx);
    // The value of the expression is known only when the program runs, so the image is created
    // empty and its source is set through the runtime helper.
    out += indent + "int " + w + " = add_image(app, \"\", " + size + ")\n";
    JSX_CHECK(common(ctx, scope, w, e, out, depth));
    return emit_bound_setter(ctx, scope, w, *source, "__image_src_of", out, depth);
  }
  std::string source = attr_text(e.attrs, "src").value_or("");
  note_user_ident(ctx, "add_image");
  if (source.starts_with("http://") || source.starts_with("https://")) {
    emit_image_imports(ctx);
    // A literal address needs no bound setter: the image is created empty and a single __image_src
    // call, placed after the common attributes, gives it the source.
    out += indent + "int " + w + " = add_image(app, \"\", " + size + ")\n";
    JSX_CHECK(common(ctx, scope, w, e, out, depth));
    out += indent + "__image_src(" + w + ", \"" + escape_quotes(source) + "\")\n";
    return Unit{};
  }
  out += indent + "int " + w + " = add_image(app, \"" + escape_quotes(source) + "\", " + size + ")\n";
  return common(ctx, scope, w, e, out, depth);
}

// meter and progress: the value bound as a fraction of the maximum. A
// maximum written as text is pasted into the program, so it must be a
// number; written as code it is renamed and watched with the value.
EmitStatus emit_bar(EmitCtx& ctx, const ComponentScope& scope, const ElementIn& e, std::string& out, size_t depth,
                    bool progress) {
  std::string w = fresh_name(ctx, "w");
  std::string ctor = progress ? "add_progress" : "add_level";
  std::string setter = progress ? "set_progress" : "set_value";
  note_user_ident(ctx, ctor);
  note_user_ident(ctx, setter);
  out += pad(depth) + "int " + w + " = " + ctor + "(app)\n";
  JSX_CHECK(common(ctx, scope, w, e, out, depth));
  // Without max, a progress value counts up to 100 and a meter value up to 1, so 40 and 0.5 come
  // out as 40 and 50 percent.
  std::string maximum = progress ? "100" : "1";
  if (auto code = attr_expr(e.attrs, "max")) {
    maximum = *code;
  } else if (auto text = attr_text(e.attrs, "max")) {
    if (!is_vesk_decimal(*text)) {
      return emit_error("<" + std::string(e.tag) + "> max must be a number, got `" + *text + "`", e.line);
    }
    maximum = *text;
  }
  auto value = attr_expr(e.attrs, "value");
  // The max check above has already run, so a bad max is reported even on a bar without a value.
  if (!value) return Unit{};
  // Both bars take a percentage: an integer value over its maximum would
  // truncate to 0 below the maximum.
  std::string expr = "(" + *value + ") * 100 / (" + maximum + ")";
  // For the value n and max="4" the text is (n) * 100 / (4), which is 75 when n is 3. The brackets
  // keep an expression such as a + b whole on either side.
  return emit_bound_setter(ctx, scope, w, expr, setter, out, depth);
}

EmitStatus emit_textarea(EmitCtx& ctx, const ComponentScope& scope, const ElementIn& e, std::string& out,
                         size_t depth) {
  // Each row adds 24 to the height passed to add_text: the default of 4 rows gives 96, and
  // rows="6" gives 144.
  int64_t rows = int_attr(e.attrs, "rows").value_or(4);
  std::optional<int64_t> max_rows = int_attr(e.attrs, "maxRows");
  std::string w = fresh_name(ctx, "w"), indent = pad(depth);
  note_user_ident(ctx, "add_text");
  out += indent + "int " + w + " = add_text(app, " + std::to_string(rows * 24) + ")\n";
  // The row range is sent only when maxRows is a number; its first value is then rows, or 4 if
  // rows is absent.
  if (max_rows) {
    note_user_ident(ctx, "text_set_rows");
    out += indent + "text_set_rows(app, " + w + ", " + std::to_string(rows) + ", " + std::to_string(*max_rows) + ")\n";
  }
  if (has_on_submit(e.attrs)) {
    note_user_ident(ctx, "set_enter_submits");
    out += indent + "set_enter_submits(app, " + w + ", 1)\n";
  }
  JSX_CHECK(common(ctx, scope, w, e, out, depth));
  JSX_CHECK(emit_value_attr(ctx, scope, w, e.attrs, out, depth));
  return emit_value_events(ctx, scope, w, e.attrs, "string", "get_text", out, depth);
}

EmitStatus emit_select(EmitCtx& ctx, const ComponentScope& scope, const ElementIn& e, std::string& out, size_t depth) {
  std::string w = fresh_name(ctx, "w"), indent = pad(depth);
  note_user_ident(ctx, "add_combo");
  note_user_ident(ctx, "combo_add");
  out += indent + "int " + w + " = add_combo(app)\n";
  for (const JsxNode& child : e.children) {
    const auto* option = child.get_if<JsxNode::Element>();
    // Children other than option elements, such as text between them, are skipped. Options are
    // added in source order, before the events are attached.
    if (!option || option->tag != "option") continue;
    JSX_TRY(std::string label, emit_text_element(option->children, e.line));
    out += indent + "combo_add(app, " + w + ", " + rename_through(scope, label) + ")\n";
  }
  JSX_CHECK(common(ctx, scope, w, e, out, depth));
  return emit_value_events(ctx, scope, w, e.attrs, "string", "combo_selected_text", out, depth);
}

EmitStatus emit_button(EmitCtx& ctx, const ComponentScope& scope, const ElementIn& e, std::string& out, size_t depth) {
  std::optional<IconChild> icon = icon_child(e.children);
  // The icon is left out of the label, which has to be plain text, and is set on the button once
  // that exists.
  JSX_TRY(std::string label, emit_text_element(children_except_icon(e.children), e.line));
  if (icon) {
    std::string_view inside = label;
    while (inside.starts_with('"')) inside.remove_prefix(1);
    while (inside.ends_with('"')) inside.remove_suffix(1);
    label = "\"" + std::string(trim(inside)) + "\"";
  }
  // out may already hold other widgets, so this marks where the button's own text begins.
  size_t start = out.size();
  JSX_CHECK(emit_text_widget(ctx, scope, "add_button", label, e.attrs, {{"class", e.classes}}, out, depth));
  if (!icon) return Unit{};
  // emit_text_widget hands back no widget name, so the name is read from the text it just
  // appended: int w3 = add_button(…) gives w3.
  std::string_view written = trim_start(std::string_view(out).substr(start));
  std::string widget;
  if (written.starts_with("int ")) {
    std::string_view rest = written.substr(4);
    size_t end = 0;
    while (end < rest.size() && !is_scan_blank(rest[end])) ++end;
    // This has to be a copy: written and rest are views into out, and the append below may move
    // its buffer.
    widget = rest.substr(0, end);
  }
  note_user_ident(ctx, "button_set_icon");
  out += pad(depth) + "button_set_icon(app, " + widget + ", \"" + escape_quotes(icon->name) + "\", " +
         std::to_string(icon->size) + ")\n";
  return Unit{};
}

// details, fieldset and blockquote: a titled container around a column.
EmitStatus emit_container(EmitCtx& ctx, const ComponentScope& scope, const ElementIn& e, std::string& out,
                          size_t depth) {
  // close stays empty for a blockquote, which has no outer container to end.
  std::string indent = pad(depth), close;
  Nodes children = e.children;
  std::string classes = e.classes;
  if (e.tag == "details" || e.tag == "fieldset") {
    bool details = e.tag == "details";
    auto title_nodes = details ? summary_children(e.children) : legend_children(e.children);
    // The titles carry their own quotes because they are pasted as source text. A details without
    // a summary is titled Details, a fieldset without a legend gets an empty title.
    std::string title = details ? "\"Details\"" : "\"\"";
    if (title_nodes) {
      JSX_TRY(std::string text, emit_text_element(*title_nodes, e.line));
      title = rename_through(scope, text);
    }
    if (details) {
      note_user_ident(ctx, "begin_expander");
      note_user_ident(ctx, "end_expander");
      out += indent + "begin_expander(app, " + title + ", " + (has_open(e.attrs) ? "1" : "0") + ")\n";
      children = children_except_summary(e.children);
      close = indent + "end_expander(app)\n";
    } else {
      note_user_ident(ctx, "begin_frame");
      note_user_ident(ctx, "end_frame");
      out += indent + "begin_frame(app, " + title + ")\n";
      children = children_except_legend(e.children);
      close = indent + "end_frame(app)\n";
    }
  } else {
    classes = "border-l-4 border-slate-400 pl-4 italic " + e.classes;
  }
  // The common attributes and the children belong to this inner box, not to the expander or frame
  // around it.
  std::string w = fresh_name(ctx, "w");
  note_user_ident(ctx, "begin_box");
  note_user_ident(ctx, "end_box");
  out += indent + "int " + w + " = begin_box(app, 1)\n";
  JSX_CHECK(emit_common_attrs(ctx, scope, w, e.attrs, classes, e.name, out, depth));
  JSX_CHECK(emit_flow_children(ctx, scope, children, out, depth + 1));
  // Containers end in the reverse order of their opening: the box first, then the expander or
  // frame.
  out += indent + "end_box(app)\n" + close;
  return Unit{};
}

}  // namespace

// Accepts 7, -3 and 0.25. Rejects the empty text, a lone minus, .5 and 5. because digits are
// needed on both sides of the point, and also 1e3 and +1.
bool is_vesk_decimal(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  size_t digits = 0;
  while (digits < text.size() && is_ascii_digit(text[digits])) ++digits;
  if (digits == 0) return false;
  text.remove_prefix(digits);
  if (text.empty()) return true;
  if (text[0] != '.' || text.size() == 1) return false;
  for (char c : text.substr(1)) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

// emit_image calls this when the source is code other than byte[] or a web address; byte data and
// plain paths do without it.
void emit_image_imports(EmitCtx& ctx) {
  ctx.runtime_helpers.emplace("image_src");
  for (const char* name : {"image_cache_path", "set_image_file", "task_watch"}) note_user_ident(ctx, name);
  ctx.import_lines.emplace("import { download, ok, Response } from \"std:http\"");
  ctx.import_lines.emplace("import { exists } from \"std:io\"");
}

// Keep this list in step with emit_widget: a tag added here without a branch there would be
// written as a quotation box.
bool is_widget_tag(std::string_view tag) {
  for (std::string_view t :
       {"hr", "img", "meter", "progress", "textarea", "select", "button", "details", "fieldset", "blockquote"}) {
    if (t == tag) return true;
  }
  return false;
}

// Callers must check is_widget_tag first, because any tag not tested here falls through to
// emit_container, which treats an unknown one as a blockquote.
EmitStatus emit_widget(EmitCtx& ctx, const ComponentScope& scope, const ElementIn& e, std::string& out, size_t depth) {
  if (e.tag == "hr") {
    note_user_ident(ctx, "add_separator");
    out += pad(depth) + "add_separator(app)\n";
    return Unit{};
  }
  if (e.tag == "img") return emit_image(ctx, scope, e, out, depth);
  if (e.tag == "meter" || e.tag == "progress") return emit_bar(ctx, scope, e, out, depth, e.tag == "progress");
  if (e.tag == "textarea") return emit_textarea(ctx, scope, e, out, depth);
  if (e.tag == "select") return emit_select(ctx, scope, e, out, depth);
  if (e.tag == "button") return emit_button(ctx, scope, e, out, depth);
  return emit_container(ctx, scope, e, out, depth);
}

}  // namespace vevez::jsx
