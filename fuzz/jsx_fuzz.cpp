// libFuzzer entry: the UI dialect's parsers on arbitrary bytes must never
// crash, hang or trip a sanitizer, and every line they report, in an error,
// on an element or a statement, must lie within the text. The input is read
// as a whole file, as one markup piece, as a run of statements (each also as
// a component statement), as the inside of each kind of bracketed group, as
// the pieces the text helpers take apart, and as an expression to rewrite;
// markup that parses is also written by the element writers, whose errors
// carry a line of the text or none; and the text is built as an app's page.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "jsx/app.h"
#include "jsx/emit_children.h"
#include "jsx/markup_parser.h"
#include "jsx/module.h"
#include "jsx/rewrite.h"
#include "jsx/scanners.h"
#include "jsx/statements.h"
#include "jsx/text_helpers.h"

namespace {

using namespace vevez::jsx;

struct Lines {
  size_t last;
  void check(size_t line) const {
    if (line < 1 || line > last) __builtin_trap();
  }
};

void check_node(const Lines& lines, const JsxNode& node);

void check_expr(const Lines& lines, const MarkupExpr& expr) {
  if (auto* lambda = expr.get_if<MarkupExpr::Lambda>()) {
    if (auto* markup = lambda->body.get_if<LambdaBody::Markup>()) check_node(lines, *markup->node);
  } else if (auto* a = expr.get_if<MarkupExpr::And>()) {
    check_node(lines, *a->node);
  } else if (auto* t = expr.get_if<MarkupExpr::Ternary>()) {
    check_node(lines, *t->then_node);
    check_node(lines, *t->else_node);
  } else if (auto* m = expr.get_if<MarkupExpr::Map>()) {
    check_node(lines, *m->node);
  } else if (auto* n = expr.get_if<MarkupExpr::Node>()) {
    check_node(lines, *n->node);
  }
}

void check_node(const Lines& lines, const JsxNode& node) {
  if (auto* e = node.get_if<JsxNode::Element>()) {
    lines.check(e->line);
    for (const JsxAttr& attr : e->attrs) {
      if (auto* v = attr.value.get_if<AttrValue::Expr>()) check_expr(lines, v->expr);
    }
    for (const JsxNode& child : e->children) check_node(lines, child);
  } else if (auto* f = node.get_if<JsxNode::Fragment>()) {
    for (const JsxNode& child : f->children) check_node(lines, child);
  } else if (auto* x = node.get_if<JsxNode::Expr>()) {
    check_expr(lines, x->expr);
  }
}

// A component's scope with state, a controller, a local function and a
// component to call, so the writers' renaming, binding and region paths run.
void emit(const Lines& lines, const JsxNode& node) {
  EmitCtx ctx = EmitCtx::create();
  ctx.routes = {{"/", "Page__root"}};
  ctx.components["Card"] = {"Card", {{"string", "title"}, {"fun() : void", "children"}}};
  ComponentScope scope;
  scope.file = "page.vjsx";
  for (const char* name : {"count", "items", "a"}) {
    std::string emitted = std::string("__P__") + name;
    scope.state[name] = {emitted, name == std::string("items") ? "string[]" : "int"};
    scope.rename.names[name] = emitted;
  }
  scope.controllers = {"__P__items"};
  scope.local_types = {{"children", "fun() : void"}, {"xs", "int[]"}};
  std::string out;
  auto written = emit_children(ctx, scope, node, out, 1);
  if (!written && written.error().line != 0) lines.check(written.error().line);
}

void markup(const Lines& lines, std::string_view text) {
  auto node = parse_markup(text);
  if (!node) return lines.check(node.error().line);
  check_node(lines, *node);
  emit(lines, *node);
  JsxNode copy = *node;  // copies are deep and equal
  if (!(copy == *node)) __builtin_trap();
}

void check_stmt(const Lines& lines, const JsxStmt& stmt) {
  if (auto* window = stmt.get_if<JsxStmt::UseWindow>()) check_node(lines, window->markup);
}

void module(const Lines& lines, std::string_view text) {
  auto parsed = parse_module(text);
  if (!parsed) return lines.check(parsed.error().line);
  for (const JsxItem& item : parsed->items) {
    const auto* component = item.get_if<JsxComponent>();
    if (!component) continue;
    lines.check(component->line);
    if (component->stmts.size() != component->stmt_lines.size()) __builtin_trap();
    for (size_t line : component->stmt_lines) lines.check(line);
    for (const JsxStmt& stmt : component->stmts) check_stmt(lines, stmt);
    if (component->body) check_node(lines, *component->body);
  }
}

// The input as a page, under a layout and as a file it imports (every
// ".vjsx" path reads as the input itself), so the loader, the component and
// program writers run; every error says something.
void app(std::string_view text) {
  ReadFile read = [text](const std::string& path) -> std::optional<std::string> {
    if (path.ends_with(".vjsx")) return std::string(text);
    return std::nullopt;
  };
  for (bool layout : {false, true}) {
    AppSpec spec;
    spec.pages.push_back(PageSpec{"/", "app/page.vjsx", std::string(text)});
    spec.out_dir = ".vesk/build";
    spec.work_dir = "/w";
    spec.dev = layout;
    if (layout) spec.layout = LayoutSpec{"app/layout.vjsx", std::string(text)};
    auto built = build_app(spec, read);
    if (!built && built.error().empty()) __builtin_trap();
  }
}

void statements(const Lines& lines, std::string_view text) {
  MarkupCursor c(text);
  while (!c.at_end()) {
    size_t before = c.pos, line = c.line();
    auto statement = next_statement(c);
    if (!statement) return lines.check(statement.error().line);
    if (c.pos <= before || c.pos > text.size()) __builtin_trap();  // always moves, never past the end
    if (auto stmt = parse_component_stmt(*statement, line); stmt) check_stmt(lines, *stmt);
  }
}

void groups(const Lines& lines, std::string_view text) {
  for (const char* pair : {"{}", "()", "[]"}) {
    MarkupCursor c(text);
    auto inside = read_balanced(c, pair[0], pair[1]);
    if (!inside) {
      lines.check(inside.error().line);
    } else if (c.pos > text.size() || text[c.pos - 1] != pair[1]) {
      __builtin_trap();
    }
  }
}

void helpers(std::string_view text) {
  (void)split_top_level(text, ',');
  (void)split_top_level_typed(text, ',');
  (void)split_decl(text);
  (void)split_lambda_head(text);
  (void)arrow_to_fun(text, {"int"});
  (void)ident_words(text);
  (void)infer_state_type(text);
  (void)split_deps(text);
  (void)matching_paren(text);
}

void rewrite(std::string_view text) {
  RenameScope scope;
  scope.names = {{"a", "s_a"}, {"count", "__C__count"}};
  scope.members = {{{"ref", "current"}, "r"}};
  (void)rename_idents(text, scope);
  std::vector<std::string> names;
  (void)map_tokens(text, [&names](const ExprToken& token) { return collect_idents(names, token); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Lines lines{1 + static_cast<size_t>(std::count(text.begin(), text.end(), '\n'))};
  module(lines, text);
  app(text);
  markup(lines, text);
  statements(lines, text);
  groups(lines, text);
  helpers(text);
  rewrite(text);
  return 0;
}
