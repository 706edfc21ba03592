/*
 * Provides the lookups that element writers make on attributes and children, and writes the
 * generated code for drop targets, bound setters and event dispatch. Attribute readers split
 * literal values from live expressions: attr_text yields the former and attr_expr the latter,
 * which emit_bound_setter can keep up to date through a watch. The branches from emit_drop_targets
 * test a variable that dispatch_registration declares, so they belong inside its output. Filters
 * return copies and leave the parsed tree unchanged.
 */
#include "jsx/emit_services.h"

#include <charconv>
#include <cstdlib>

#include "jsx/chars.h"
#include "jsx/emit_handlers.h"
#include "jsx/emit_scope.h"
#include "jsx/emit_text.h"
#include "jsx/try.h"

namespace vevez::jsx {
namespace {

// The first attribute of that name decides, even if it holds no code. found tells a missing
// attribute from one whose value is not code, as both return null. The pointer refers into attrs
// and lives no longer than it.
const MarkupExpr::Code* first_code(const Attrs& attrs, std::string_view name, bool& found) {
  for (const JsxAttr& attr : attrs) {
    if (attr.name != name) continue;
    found = true;
    const auto* e = attr.value.get_if<AttrValue::Expr>();
    return e ? e->expr.get_if<MarkupExpr::Code>() : nullptr;
  }
  found = false;
  return nullptr;
}

const JsxNode::Element* element_tagged(const JsxNode& node, std::string_view tag) {
  const auto* e = node.get_if<JsxNode::Element>();
  return e && e->tag == tag ? e : nullptr;
}

// No matching child gives nullopt, while a matching child without content gives an empty list.
std::optional<Nodes> children_of_first(const Nodes& children, std::string_view tag) {
  for (const JsxNode& child : children) {
    if (const auto* e = element_tagged(child, tag)) return e->children;
  }
  return std::nullopt;
}

// Removes every direct child with the tag, not just the first one, and does not look deeper.
Nodes all_except(const Nodes& children, std::string_view tag) {
  Nodes out;
  for (const JsxNode& child : children) {
    if (!element_tagged(child, tag)) out.push_back(child);
  }
  return out;
}

bool is_markup_expr(const JsxNode& child) {
  const auto* x = child.get_if<JsxNode::Expr>();
  if (!x) return false;
  MarkupExprKind k = x->expr.kind();
  // Code and Lambda are left out: they stand for a value, not for markup.
  return k == MarkupExprKind::And || k == MarkupExprKind::Ternary || k == MarkupExprKind::Map ||
         k == MarkupExprKind::Node;
}

}  // namespace

std::optional<int64_t> read_decimal_int(std::string_view text) {
  // from_chars does not accept a leading plus, so it is removed here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text == "-") return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up, so 12px gives nullopt, as does a number too large for 64 bits.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The search text has a backslash before the quote, so it matches only markup already escaped for
// a string literal.
bool links_to_route(std::string_view markup) { return markup.find("<a href=\\\"/") != std::string_view::npos; }

// Attribute order decides, not the order of names: the earliest attribute matching any of them is
// returned.
const JsxAttr* first_attr(const Attrs& attrs, std::initializer_list<std::string_view> names) {
  for (const JsxAttr& attr : attrs) {
    for (std::string_view name : names) {
      if (attr.name == name) return &attr;
    }
  }
  return nullptr;
}

bool reads_as_number(std::string_view text) {
  // strtod would skip leading blanks, so they are refused beforehand.
  if (text.empty() || is_scan_blank(text.front())) return false;
  for (char c : text) {
    if (c == 'x' || c == 'X') return false;  // decimal forms only
  }
  // strtod needs a terminated string, which a view does not promise.
  std::string copy(text);
  char* end = nullptr;
  (void)std::strtod(copy.c_str(), &end);
  // Anything left over means it was not purely a number: 1.5 passes, 1.5em does not.
  return end == copy.c_str() + copy.size();
}

// Gives a value known at generation time: a string attribute, a quoted literal in braces without
// its quotes, or a number as written. So 24 in braces gives the text 24, while a variable gives
// nullopt.
std::optional<std::string> attr_text(const Attrs& attrs, std::string_view name) {
  for (const JsxAttr& attr : attrs) {
    if (attr.name != name) continue;
    if (const auto* s = attr.value.get_if<AttrValue::Str>()) return s->text;
    bool found = false;
    // This lookup lands on the same attribute as the loop, since both take the first match.
    const MarkupExpr::Code* code = first_code(attrs, name, found);
    if (!code) return std::nullopt;
    std::string_view t = trim(code->text);
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') return std::string(t.substr(1, t.size() - 2));
    if (reads_as_number(t)) return std::string(t);
    return std::nullopt;
  }
  return std::nullopt;
}

// The counterpart of attr_text: only code that is neither a quoted literal nor a number is
// returned. A plain string attribute gives nullopt because first_code finds no code in it.
std::optional<std::string> attr_expr(const Attrs& attrs, std::string_view name) {
  bool found = false;
  const MarkupExpr::Code* code = first_code(attrs, name, found);
  if (!code) return std::nullopt;
  std::string_view t = trim(code->text);
  if ((t.starts_with('"') && t.ends_with('"')) || reads_as_number(t)) return std::nullopt;
  return std::string(t);
}

std::string string_class(const Attrs& attrs) {
  for (const JsxAttr& attr : attrs) {
    if (attr.name != "className" && attr.name != "class") continue;
    // A class given as an expression does not end the search; a later string one is still taken.
    if (const auto* s = attr.value.get_if<AttrValue::Str>()) return s->text;
  }
  return "";
}

bool has_attr(const Attrs& attrs, std::string_view name) {
  for (const JsxAttr& attr : attrs) {
    if (attr.name == name) return true;
  }
  return false;
}
bool has_on_submit(const Attrs& attrs) { return has_attr(attrs, "onSubmit"); }
bool has_checked(const Attrs& attrs) { return has_attr(attrs, "checked"); }
bool has_open(const Attrs& attrs) { return has_attr(attrs, "open"); }

// Any element counts here, inline or not, whereas has_block_child ignores inline elements. Plain
// text and value expressions count in neither.
bool has_widget_child(const Nodes& children) {
  for (const JsxNode& child : children) {
    if (child.is<JsxNode::Element>() || child.is<JsxNode::Fragment>() || is_markup_expr(child)) return true;
  }
  return false;
}

bool has_block_child(const Nodes& children) {
  for (const JsxNode& child : children) {
    const auto* e = child.get_if<JsxNode::Element>();
    if ((e && !is_inline_tag(e->tag)) || child.is<JsxNode::Fragment>() || is_markup_expr(child)) return true;
  }
  return false;
}

std::optional<Nodes> summary_children(const Nodes& children) { return children_of_first(children, "summary"); }
std::optional<Nodes> legend_children(const Nodes& children) { return children_of_first(children, "legend"); }
Nodes children_except_summary(const Nodes& children) { return all_except(children, "summary"); }
Nodes children_except_legend(const Nodes& children) { return all_except(children, "legend"); }
Nodes children_except_icon(const Nodes& children) { return all_except(children, "Icon"); }

// Keeps header and data cells in their original order and drops everything else, including
// expressions.
Nodes table_cells(const Nodes& children) {
  Nodes out;
  for (const JsxNode& child : children) {
    if (element_tagged(child, "td") || element_tagged(child, "th")) out.push_back(child);
  }
  return out;
}

std::optional<IconChild> icon_child(const Nodes& children, size_t from) {
  for (size_t i = from; i < children.size(); ++i) {
    const auto* e = element_tagged(children[i], "Icon");
    if (!e) continue;
    IconChild icon;
    icon.name = attr_text(e->attrs, "name").value_or("");
    // A size that is present but not a whole number becomes 0; without a literal size the field
    // keeps its default.
    if (auto size = attr_text(e->attrs, "size")) icon.size = read_decimal_int(*size).value_or(0);
    // The index counts from the start of children, not from the from argument.
    icon.index = i;
    return icon;
  }
  return std::nullopt;
}

Attrs without_name_attr(const Attrs& attrs) {
  Attrs out;
  for (const JsxAttr& attr : attrs) {
    if (attr.name != "name") out.push_back(attr);
  }
  return out;
}

Attrs without_class_attrs(const Attrs& attrs) {
  Attrs out;
  for (const JsxAttr& attr : attrs) {
    if (attr.name != "class" && attr.name != "className") out.push_back(attr);
  }
  return out;
}

// Returns the leading run of identifier characters, so foo(1) gives foo and text starting with a
// bracket gives an empty string.
std::string ident_prefix(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && is_ident_char(text[n])) ++n;
  return std::string(text.substr(0, n));
}

// Each expression reads from a variable called x, the name that the save loop in entry_lines uses.
// A string field title gives __dev_esc(x.title).
std::vector<std::string> dev_save_fields(const NamePairs& fields) {
  std::vector<std::string> out;
  for (const auto& [name, type] : fields) {
    out.push_back(type == "string" ? "__dev_esc(x." + name + ")" : "\"${x." + name + "}\"");
  }
  return out;
}

std::vector<std::string> braced_names(std::string_view line, bool stop_at_open) {
  std::vector<std::string> names;
  size_t open = line.find('{');
  if (open == std::string_view::npos) return names;
  // With stop_at_open a second opening brace also ends the list. If no end is found, the rest of
  // the line is taken.
  size_t close = line.find_first_of(stop_at_open ? "{}" : "}", open + 1);
  std::string_view inside =
      line.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
  while (true) {
    size_t comma = inside.find(',');
    // A name is added even when blank, so empty braces give one empty entry; import_names filters
    // those out.
    names.emplace_back(trim(inside.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    inside.remove_prefix(comma + 1);
  }
  return names;
}

std::vector<std::string> import_names(const std::vector<std::string>& lines, std::string_view module) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    size_t from = line.rfind("from ");
    // The 5 is the length of the text searched for. What follows must equal module exactly,
    // including any quotes or semicolon.
    if (from == std::string::npos || std::string_view(line).substr(from + 5) != module) continue;
    for (std::string& name : braced_names(line, false)) {
      if (!name.empty()) out.push_back(std::move(name));
    }
  }
  return out;
}

EmitResult<std::string> map_item_type(const EmitCtx& ctx, const ComponentScope& scope, std::string_view list,
                                      size_t line) {
  std::string_view t = trim(list);
  auto element_of = [](std::string_view type) -> std::optional<std::string> {
    type = trim(type);
    if (!type.ends_with("[]")) return std::nullopt;
    return std::string(trim(type.substr(0, type.size() - 2)));
  };
  if (auto type = scope_type_of(scope, t)) {
    if (auto element = element_of(*type)) return *element;
  }
  size_t dot = t.rfind('.');
  if (dot != std::string_view::npos) {
    if (auto object = scope_type_of(scope, trim(t.substr(0, dot)))) {
      // Struct fields are stored under the bare name, so the nullable marks are stripped before
      // the lookup.
      std::string_view struct_name = trim(*object);
      while (struct_name.ends_with('?')) struct_name.remove_suffix(1);
      if (auto fields = ctx.struct_fields.find(struct_name); fields != ctx.struct_fields.end()) {
        std::string_view field = trim(t.substr(dot + 1));
        for (const auto& [name, type] : fields->second) {
          if (name != field) continue;
          if (auto element = element_of(type)) return *element;
          break;
        }
      }
    }
  }
  std::string shown(t);
  return emit_error("cannot tell what `" + shown +
                        "` holds: `.map` needs an array declared with a type, like `string[] " + shown +
                        " = []` or `useState<Todo[]>([])`",
                    line);
}

// Writes the watch_drop call to out and returns one branch for the widget's dispatch closure, or
// an empty list if neither drop attribute is present. The branch reads __d, so it works only
// inside a closure that declares it.
EmitResult<std::vector<std::string>> emit_drop_targets(EmitCtx& ctx, const ComponentScope& scope,
                                                       std::string_view widget, const Attrs& attrs, std::string& out,
                                                       size_t depth) {
  const JsxAttr *files = nullptr, *text = nullptr;
  for (const JsxAttr& attr : attrs) {
    if (!files && attr.name == "onDrop") files = &attr;
    if (!text && attr.name == "onDropText") text = &attr;
  }
  if (!files && !text) return std::vector<std::string>{};
  for (const char* name : {"watch_drop", "EV_DROP", "poll_detail", "drop_is_files"}) note_user_ident(ctx, name);
  std::string indent = pad(depth);
  out += indent + "watch_drop(app, " + std::string(widget) + ")\n";
  std::string branches;
  if (files) {
    note_user_ident(ctx, "drop_files");
    JSX_TRY(std::string body, emit_handler(ctx, scope, files->value, "string[]", "drop_files(app)", indent));
    branches += "if (drop_is_files(app)) { " + body + " }";
  }
  if (text) {
    note_user_ident(ctx, "drop_text");
    JSX_TRY(std::string body, emit_handler(ctx, scope, text->value, "string", "drop_text(app)", indent));
    if (!branches.empty()) branches += "  ";
    // The two conditions are opposites, so one drop runs at most one handler.
    branches += "if (!drop_is_files(app)) { " + body + " }";
  }
  return std::vector<std::string>{"if (__d == EV_DROP()) { " + branches + " }"};
}

// Inside a region there is nothing to bind, since the rebuild writes the content anew.
std::vector<std::string> bound_deps(const ComponentScope& scope, std::string_view text) {
  if (scope.in_region) return {};
  return expr_deps(scope, text);
}

// Needs at least one dependency for the watch line. The updater starts empty so the watch can call
// it before the real closure is assigned.
void add_bound_decls(EmitCtx& ctx, std::string_view wid, std::string_view upd, const std::vector<std::string>& deps) {
  std::string& decls = ctx.module_decls;
  decls += "int " + std::string(wid) + " = 0\n";
  decls += "fun() : void " + std::string(upd) + " = fun() : void { }\n";
  decls += "watch (" + join(deps, ", ") + ") { " + std::string(upd) + "() }\n";
}

EmitStatus emit_bound_setter(EmitCtx& ctx, const ComponentScope& scope, std::string_view widget, std::string_view expr,
                             std::string_view setter, std::string& out, size_t depth) {
  note_user_ident(ctx, setter);
  std::string mapped = rename_through(scope, expr);
  // Dependencies come from the original expression, because expr_deps looks names up as the source
  // spells them and not as renamed.
  std::vector<std::string> deps = bound_deps(scope, expr);
  std::string indent = pad(depth);
  std::string call = std::string(setter) + "(app, ";
  if (deps.empty()) {
    out += indent + call + std::string(widget) + ", " + mapped + ")\n";
    return Unit{};
  }
  std::string upd = fresh_name(ctx, "upd");
  std::string wid = fresh_name(ctx, "wid");
  add_bound_decls(ctx, wid, upd, deps);
  // The id is copied to a module-level variable, which the updater closure reads on later runs.
  out += indent + wid + " = " + std::string(widget) + "\n";
  out += indent + upd + " = fun() : void { " + call + wid + ", " + mapped + ") }\n";
  // This first call sets the initial value; afterwards the watch makes the same call.
  out += indent + upd + "()\n";
  return Unit{};
}

// Joins the branches with else, so each must start with an if and only the first that matches
// runs. poll_detail is read once into __d, and all branches test that one value.
std::string dispatch_registration(std::string_view widget, const std::vector<std::string>& branches, size_t depth) {
  std::string indent = pad(depth);
  std::string out = indent + "__on(" + std::string(widget) + ", fun() : void { int __d = poll_detail(app)\n";
  out += indent + "    " + join(branches, "\n" + indent + "    else ") + " })\n";
  return out;
}

// As above, with a final else for events that no branch takes. branches must not be empty here,
// because that else needs an if before it.
std::string dispatch_registration(std::string_view widget, const std::vector<std::string>& branches,
                                  std::string_view otherwise, size_t depth) {
  std::string indent = pad(depth);
  std::string out = indent + "__on(" + std::string(widget) + ", fun() : void { int __d = poll_detail(app)\n";
  out += indent + "    " + join(branches, "\n" + indent + "    else ") + "\n";
  out += indent + "    else { " + std::string(otherwise) + " } })\n";
  return out;
}

}  // namespace vevez::jsx
