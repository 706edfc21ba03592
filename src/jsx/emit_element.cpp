/*
 * Turns one markup element into lines of the generated program. emit_element picks the writer in a
 * fixed order: capitalised names first, then the virtual list, the scroll wrapper and the grid,
 * and last the group the tag has in the table. A box, grid, icon or link takes a fresh widget
 * name, and its attributes are written after the line that declares that name. The std:ui
 * functions called in lines built here are also noted in the shared context. The first error goes
 * straight up and leaves the output half written, so a caller must not use that text after a
 * failure.
 */
#include "jsx/emit_element.h"

#include "jsx/chars.h"
#include "jsx/class_check.h"
#include "jsx/emit_attrs.h"
#include "jsx/emit_call.h"
#include "jsx/emit_children.h"
#include "jsx/emit_inline.h"
#include "jsx/emit_input.h"
#include "jsx/emit_scope.h"
#include "jsx/emit_services.h"
#include "jsx/emit_table.h"
#include "jsx/emit_text.h"
#include "jsx/emit_values.h"
#include "jsx/emit_vlist.h"
#include "jsx/emit_widgets.h"
#include "jsx/try.h"

namespace vevez::jsx {
namespace {

struct TagRow {
  TagGroup group;
  std::initializer_list<std::string_view> tags;
};

// The first row that holds a tag wins, so a tag belongs in one row only. The comparison is exact
// and case-sensitive. "li" sits among the text tags and becomes a box only when its children need
// one.
const TagRow kTagTable[] = {
    {TagGroup::Box,
     {"ul",    "ol",     "dl",     "dd",     "div",    "nav",    "main",   "form",    "menu",    "body",
      "aside", "header", "footer", "figure", "hgroup", "search", "center", "section", "article", "address"}},
    {TagGroup::Text,
     {"b",    "i",    "p",     "q",     "s",      "u",      "li",     "em",     "h1",      "h2",        "h3",
      "h4",   "h5",   "h6",    "dt",    "tt",     "pre",    "del",    "ins",    "kbd",     "var",       "sub",
      "sup",  "dfn",  "bdi",   "bdo",   "big",    "span",   "code",   "mark",   "samp",    "cite",      "abbr",
      "time", "data", "label", "small", "strong", "legend", "output", "strike", "summary", "figcaption"}},
    {TagGroup::Link, {"a"}},
    {TagGroup::Input, {"input"}},
    {TagGroup::Table, {"table"}},
    {TagGroup::Separator, {"hr"}},
    {TagGroup::Image, {"img"}},
    {TagGroup::Level, {"meter"}},
    {TagGroup::Progress, {"progress"}},
    {TagGroup::TextArea, {"textarea"}},
    {TagGroup::Combo, {"select"}},
    {TagGroup::Button, {"button"}},
    {TagGroup::Expander, {"details"}},
    {TagGroup::Frame, {"fieldset"}},
    {TagGroup::Quotation, {"blockquote"}},
    {TagGroup::Nothing, {"br", "wbr", "option"}},
    {TagGroup::TablePart, {"tr", "td", "th", "col", "thead", "tbody", "tfoot", "caption", "colgroup"}},
    {TagGroup::NotAvailable,
     {"svg",   "map",   "slot",  "link",   "meta",   "head",   "html",   "base",   "video",    "audio",
      "embed", "style", "title", "canvas", "iframe", "object", "dialog", "script", "template", "noscript"}},
};

constexpr std::string_view kScrollClasses[] = {"overflow-y-scroll", "overflow-x-scroll", "overflow-y-auto",
                                               "overflow-scroll",   "overflow-x-auto",   "overflow-auto"};

bool has_word(std::string_view classes, std::string_view word) {
  for (std::string_view w : class_words(classes)) {
    if (w == word) return true;
  }
  return false;
}

// One listed word is enough; a class such as "overflow-hidden" is not in the list and leaves the
// element an ordinary box.
bool wants_scroll(std::string_view classes) {
  for (std::string_view w : class_words(classes)) {
    for (std::string_view s : kScrollClasses) {
      if (w == s) return true;
    }
  }
  return false;
}

EmitStatus emit_box(EmitCtx& ctx, const ComponentScope& scope, int direction, const Attrs& attrs, const Nodes& children,
                    const std::string& classes, const std::optional<std::string>& name, std::string& out,
                    size_t depth) {
  std::string w = fresh_name(ctx, "w");
  note_user_ident(ctx, "begin_box");
  note_user_ident(ctx, "end_box");
  out += pad(depth) + "int " + w + " = begin_box(app, " + std::to_string(direction) + ")\n";
  // The attribute lines refer to the widget by its name, so they must follow the declaration
  // above. They also come before the children, while this box is the one just opened.
  JSX_CHECK(emit_common_attrs(ctx, scope, w, attrs, classes, name, out, depth));
  JSX_CHECK(emit_flow_children(ctx, scope, children, out, depth + 1));
  out += pad(depth) + "end_box(app)\n";
  return Unit{};
}

EmitStatus emit_scroll(EmitCtx& ctx, const ComponentScope& scope, std::string_view tag, const Attrs& attrs,
                       const Nodes& children, size_t line, const std::string& classes, std::string& out, size_t depth) {
  // The element goes back through emit_element below with these classes in place of its own. Every
  // word of kScrollClasses has to be gone from them, or wants_scroll would match again and the
  // recursion would never end.
  std::string kept = join(non_overflow_classes(classes), " ");
  Attrs wrapped = without_class_attrs(attrs);
  wrapped.push_back(JsxAttr{"class", AttrValue::Str{kept}});
  note_user_ident(ctx, "begin_scroll");
  note_user_ident(ctx, "end_scroll");
  // The height is read from the classes that remain, and 0 is passed when they give none.
  out += pad(depth) + "begin_scroll(app, " + std::to_string(height_of(kept).value_or(0)) + ")\n";
  JSX_CHECK(emit_element(ctx, scope, tag, wrapped, children, line, out, depth + 1));
  out += pad(depth) + "end_scroll(app)\n";
  return Unit{};
}

// The grid sits inside a column box: the box carries the name, classes and other attributes, and
// the grid holds only the children. The two are closed in reverse order, grid first, to keep the
// calls nested.
EmitStatus emit_grid(EmitCtx& ctx, const ComponentScope& scope, int64_t columns, const Attrs& attrs,
                     const Nodes& children, const std::string& classes, const std::optional<std::string>& name,
                     std::string& out, size_t depth) {
  std::string w = fresh_name(ctx, "w");
  for (const char* n : {"begin_box", "end_box", "begin_grid", "end_grid"}) note_user_ident(ctx, n);
  out += pad(depth) + "int " + w + " = begin_box(app, 1)\n";
  JSX_CHECK(emit_common_attrs(ctx, scope, w, attrs, classes, name, out, depth));
  out += pad(depth) + "begin_grid(app, " + std::to_string(columns) + ")\n";
  JSX_CHECK(emit_flow_children(ctx, scope, children, out, depth + 1));
  out += pad(depth) + "end_grid(app)\n" + pad(depth) + "end_box(app)\n";
  return Unit{};
}

// A `{children}` call among the children makes a text element a row.
bool has_markup_call(const ComponentScope& scope, const Nodes& children) {
  for (const JsxNode& child : children) {
    if (is_markup_call(scope, child)) return true;
  }
  return false;
}

EmitStatus emit_text_tag(EmitCtx& ctx, const ComponentScope& scope, std::string_view tag, const Attrs& attrs,
                         const Nodes& children, size_t line, const std::string& classes,
                         const std::optional<std::string>& name, std::string& out, size_t depth) {
  // The written classes come first, then those the tag itself brings. The trim removes the blanks
  // left when either side is empty.
  std::string styles = classes + " " + std::string(block_tag_class(tag));
  if (auto inline_class = inline_tag_class(tag)) styles += " " + std::string(*inline_class);
  styles = std::string(trim(styles));
  bool markup_call = has_markup_call(scope, children);
  bool inline_child = false;
  for (const JsxNode& child : children) {
    const auto* e = child.get_if<JsxNode::Element>();
    inline_child = inline_child || (e && is_inline_tag(e->tag));
  }
  // Inline tags among the children are folded into one rich-text label. That works only while all
  // content can be text, so a markup call or a block child rules it out and the tests below decide
  // instead.
  if (inline_child && !markup_call && !has_block_child(children)) {
    JSX_TRY(std::string markup, inline_markup_literal(ctx, children, line));
    bool link = links_to_route(markup);
    return emit_markup_label(ctx, scope, markup, attrs, styles, link, out, depth);
  }
  // A label cannot hold widgets, so the element becomes a box around them: a column for "li", a
  // row for every other text tag. The box gets the written classes, not the ones added for the
  // tag.
  if (markup_call || has_widget_child(children)) {
    return emit_box(ctx, scope, tag == "li" ? 1 : 0, attrs, children, classes, name, out, depth);
  }
  JSX_TRY(std::string text, emit_text_element(children, line));
  // Put in front, so the classes written on the element come after these two.
  if (tag == "pre") styles = "font-mono whitespace-pre " + styles;
  return emit_text_widget(ctx, scope, "add_label", text, attrs, {{"class", styles}}, out, depth);
}

}  // namespace

// A linear scan over the table. A miss is no error here: Unknown is returned and the caller turns
// it into a warning.
TagGroup tag_group(std::string_view tag) {
  for (const TagRow& row : kTagTable) {
    for (std::string_view t : row.tags) {
      if (t == tag) return row.group;
    }
  }
  return TagGroup::Unknown;
}

// Counted from the rows on each call, so it follows the table when tags are added.
size_t tag_table_size() {
  size_t n = 0;
  for (const TagRow& row : kTagTable) n += row.tags.size();
  return n;
}

// Looks for substrings, not whole words, so "inline-flex" counts as flex and gives 0. "flex-row"
// is tested first and wins over "flex-col" when both are present; "flex flex-col" gives 1, and a
// text without "flex" gives 1 too.
int box_direction(std::string_view classes) {
  if (classes.find("flex-row") != std::string_view::npos) return 0;
  if (classes.find("flex") != std::string_view::npos) return classes.find("flex-col") != std::string_view::npos ? 1 : 0;
  return 1;
}

EmitStatus emit_icon(EmitCtx& ctx, const ComponentScope& scope, const Attrs& attrs, size_t line, std::string& out,
                     size_t depth) {
  // "name" wins over "icon" when both are given.
  std::optional<std::string> name = attr_text(attrs, "name");
  if (!name) name = attr_text(attrs, "icon");
  if (!name) {
    return emit_error("an Icon needs name=\"…\" (a theme icon: folder, mail-send-symbolic, edit-delete…)", line);
  }
  auto size_text = attr_text(attrs, "size");
  // A missing size and one that does not read as a decimal integer both end up as 16.
  int64_t size = size_text ? read_decimal_int(*size_text).value_or(16) : 16;
  std::string w = fresh_name(ctx, "w");
  note_user_ident(ctx, "add_icon");
  out += pad(depth) + "int " + w + " = add_icon(app, \"" + escape_quotes(*name) + "\", " + std::to_string(size) + ")\n";
  // On an icon, "name" selects the picture, so it is taken out of the attributes and the widget
  // gets its own name from "id".
  return emit_common_attrs(ctx, scope, w, without_name_attr(attrs), string_class(attrs), attr_text(attrs, "id"), out,
                           depth);
}

EmitStatus emit_link(EmitCtx& ctx, const ComponentScope& scope, const Attrs& attrs, const Nodes& children, size_t line,
                     std::string& out, size_t depth) {
  std::optional<std::string> href = attr_text(attrs, "href");
  if (!href) return emit_error("a link needs href=\"/route\"", line);
  // The label is a piece of generated code, not raw text, which is why it is renamed here and
  // written below without quotes or escaping.
  JSX_TRY(std::string label, emit_text_element(children, line));
  label = rename_through(scope, label);
  std::string w = fresh_name(ctx, "w");
  std::string classes = "link " + string_class(attrs);
  std::string indent = pad(depth);
  // The prefix test is case-sensitive. Such an address becomes a link widget and skips the route
  // check; any other href is treated as a route of the program.
  if (href->starts_with("http://") || href->starts_with("https://")) {
    note_user_ident(ctx, "add_link");
    // The address is escaped like every other literal (one summary writes it raw).
    out += indent + "int " + w + " = add_link(app, \"" + escape_quotes(*href) + "\", " + label + ")\n";
    return emit_common_attrs(ctx, scope, w, attrs, classes, attr_text(attrs, "name"), out, depth);
  }
  // Routes are checked only in an app that has them: a single page without
  // a layout has none, and its links still push their routes.
  if (!ctx.routes.empty()) {
    // The comparison is exact, so "/about/" does not match a route "/about". The loop runs through
    // all routes even after a hit because it also builds the list for the error message.
    bool known = false;
    std::string all;
    for (const auto& [route, page] : ctx.routes) {
      known = known || route == *href;
      all += (all.empty() ? "" : ", ") + route;
    }
    if (!known) return emit_error("no page for href=\"" + *href + "\"; the routes are: " + all, line);
  }
  note_user_ident(ctx, "add_button");
  out += indent + "int " + w + " = add_button(app, " + label + ")\n";
  // The route push, the menu and the drops share the button's one registration.
  Attrs marked = attrs;
  marked.push_back(JsxAttr{"__button", AttrValue::Bare{}});
  JSX_CHECK(emit_common_attrs(ctx, scope, w, marked, classes, attr_text(attrs, "name"), out, depth));
  // The branches are gathered before registering, since register_action takes them together with
  // the route push in a single call. They are read from the unmarked attributes; the "__button"
  // mark is meant only for the common attribute writer.
  JSX_TRY(std::vector<std::string> branches, menu_and_drop_branches(ctx, scope, w, attrs, out, depth));
  register_action(ctx, w, branches, "__route_push(\"" + escape_quotes(*href) + "\")", out, depth);
  return Unit{};
}

EmitStatus emit_element(EmitCtx& ctx, const ComponentScope& scope, std::string_view tag, const Attrs& attrs,
                        const Nodes& children, size_t line, std::string& out, size_t depth) {
  // "Link" always means the built-in link, while "Icon" gives way to a component of that name in
  // the program. This relies on the components being registered before any element is written.
  if (!tag.empty() && tag[0] >= 'A' && tag[0] <= 'Z') {
    if (tag == "Link") return emit_link(ctx, scope, attrs, children, line, out, depth);
    if (tag == "Icon" && !ctx.components.count("Icon")) return emit_icon(ctx, scope, attrs, line, out, depth);
    return emit_component_call(ctx, scope, tag, attrs, children, line, out, depth);
  }
  std::string classes = string_class(attrs);
  std::optional<std::string> name = attr_text(attrs, "name");
  TagGroup group = tag_group(tag);
  // Tested before the scroll classes, so a virtual list with "overflow-auto" is not wrapped in a
  // second scroll area. On other tags the attribute does not change the choice of writer.
  if (has_attr(attrs, "virtual") && (tag == "section" || tag == "div" || tag == "ul" || tag == "ol")) {
    return emit_virtual_list(ctx, scope, attrs, children, line, out, depth);
  }
  // Comes before the grid test so that the scroll area ends up outside. With "grid overflow-auto"
  // and a column count, the second pass through this function no longer sees the overflow class
  // and writes the grid within the scroll area.
  if (group == TagGroup::Box && wants_scroll(classes)) {
    return emit_scroll(ctx, scope, tag, attrs, children, line, classes, out, depth);
  }
  if (group == TagGroup::Box && has_word(classes, "grid")) {
    // Without a column count the word "grid" has no effect here, and the element goes on as an
    // ordinary box.
    if (auto columns = grid_cols(classes)) {
      return emit_grid(ctx, scope, *columns, attrs, children, classes, name, out, depth);
    }
  }
  std::string t(tag);
  // All groups are listed and there is no default, so a compiler that warns about unhandled enum
  // values will point here when a group is added.
  switch (group) {
    case TagGroup::Box: return emit_box(ctx, scope, box_direction(classes), attrs, children, classes, name, out, depth);
    case TagGroup::Text: return emit_text_tag(ctx, scope, tag, attrs, children, line, classes, name, out, depth);
    case TagGroup::Link: return emit_link(ctx, scope, attrs, children, line, out, depth);
    // Writes no line and uses no number, and any children are dropped. An "option" has its meaning
    // only within its "select".
    case TagGroup::Nothing: return Unit{};
    case TagGroup::TablePart: return emit_error("<" + t + "> belongs inside a <table>", line);
    case TagGroup::NotAvailable:
      return emit_error("<" + t +
                            "> is not in this version: video/audio need std:media, canvas a drawing area, svg "
                            "librsvg, iframe a WebView -- planned; a dialog is `alert`/`confirm` (std:ui) for now",
                        line);
    case TagGroup::Unknown:
      // The only case that goes on after a complaint: the warning is kept in the context and the
      // children are still written, in a column.
      ctx.warnings.push_back("line " + std::to_string(line) + ": W0301: <" + t +
                             "> is not an HTML tag VeskNative maps; treated as <div>");
      return emit_box(ctx, scope, 1, attrs, children, classes, name, out, depth);
    case TagGroup::Separator:
    case TagGroup::Image:
    case TagGroup::Level:
    case TagGroup::Progress:
    case TagGroup::TextArea:
    case TagGroup::Combo:
    case TagGroup::Button:
    case TagGroup::Expander:
    case TagGroup::Frame:
    case TagGroup::Quotation:
      return emit_widget(ctx, scope, ElementIn{tag, attrs, children, line, classes, name}, out, depth);
    case TagGroup::Table: return emit_table(ctx, scope, attrs, children, line, out, depth);
    case TagGroup::Input: return emit_input(ctx, scope, attrs, line, out, depth);
  }
  return Unit{};
}

}  // namespace vevez::jsx
