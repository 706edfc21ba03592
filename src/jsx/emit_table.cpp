/*
 * Turns a table element into generated code for a box that holds an optional caption and a grid.
 * emit_table sorts the children into rows, finds the column count and hands emit_table_grid to
 * emit_region together with the state that mapped rows read. The grid writer takes the rows in
 * source order: a literal row is written once, a mapped row becomes a generated loop around one
 * row. Both end in emit_table_row, which picks a widget per cell and pads short rows. Rows are
 * collected before anything is written, because begin_grid needs the width of the widest one.
 */
#include "jsx/emit_table.h"

#include <algorithm>
#include <variant>

#include "jsx/emit_attrs.h"
#include "jsx/emit_children.h"
#include "jsx/emit_inline.h"
#include "jsx/emit_region.h"
#include "jsx/emit_scope.h"
#include "jsx/emit_text.h"
#include "jsx/emit_values.h"
#include "jsx/try.h"

namespace vevez::jsx {
namespace {

struct LiteralRow {
  JsxNode::Element row;
  bool header;
};
// A row made by a `.map`: the list expression as the source has it, the callback's parameter names
// (item, then index) and its markup. The list is renamed through the scope when the loop is
// written, not here.
struct MappedRow {
  std::string list;
  std::vector<std::string> params;
  JsxNode node;
};
using TableRow = std::variant<LiteralRow, MappedRow>;

struct Table {
  // A reference, so the caller's attributes must outlive the Table; rows and caption are copies.
  const Attrs& attrs;
  std::string classes;
  std::optional<std::string> name;
  std::optional<JsxNode::Element> caption;
  // Starts at 1, so a table without rows or cells still opens a grid of one column.
  size_t columns = 1;
  std::vector<TableRow> rows;
  size_t line = 0;
};

// Adds a row for a `tr` or a `.map`; other nodes, such as the whitespace between rows, add none.
void collect_table_row(const JsxNode& node, bool header, std::vector<TableRow>& rows) {
  if (const auto* e = node.get_if<JsxNode::Element>()) {
    if (e->tag == "tr") rows.push_back(LiteralRow{*e, header});
    return;
  }
  const auto* x = node.get_if<JsxNode::Expr>();
  if (const auto* m = x ? x->expr.get_if<MarkupExpr::Map>() : nullptr)
    rows.push_back(MappedRow{m->list, m->params, *m->node});
}

// The outer tag of a mapped row is not checked. Markup that is not an element yields no cells, so
// its row is filler throughout.
Nodes template_cells(const JsxNode& node) {
  const auto* e = node.get_if<JsxNode::Element>();
  return e ? table_cells(e->children) : Nodes{};
}

// The markup of a cell whose content is all inline: text, plain
// expressions and inline-tag elements.
bool all_inline(const Nodes& children) {
  for (const JsxNode& child : children) {
    if (child.is<JsxNode::Text>()) continue;
    if (const auto* x = child.get_if<JsxNode::Expr>(); x && x->expr.is<MarkupExpr::Code>()) continue;
    if (const auto* e = child.get_if<JsxNode::Element>(); e && is_inline_tag(e->tag)) continue;
    return false;
  }
  return true;
}

EmitStatus emit_table_grid(const Table& table, EmitCtx& ctx, const ComponentScope& scope, std::string& out,
                           size_t depth) {
  std::string w = fresh_name(ctx, "w"), indent = pad(depth);
  for (const char* n : {"begin_box", "end_box", "begin_grid", "end_grid", "add_label"}) note_user_ident(ctx, n);
  out += indent + "int " + w + " = begin_box(app, 1)\n";
  JSX_CHECK(emit_common_attrs(ctx, scope, w, table.attrs, table.classes, table.name, out, depth));
  // Written before begin_grid, so the caption belongs to the box and takes no grid cell.
  if (table.caption) {
    JSX_TRY(std::string text, emit_text_element(table.caption->children, table.line));
    JSX_CHECK(emit_text_widget(ctx, scope, "add_label", text, {}, {{"class", "font-bold"}}, out, depth + 1));
  }
  out += indent + "begin_grid(app, " + std::to_string(table.columns) + ")\n";
  for (const TableRow& row : table.rows) {
    if (const auto* literal = std::get_if<LiteralRow>(&row)) {
      JSX_CHECK(emit_table_row(ctx, scope, table_cells(literal->row.children), literal->header, table.columns, out,
                               depth + 1));
      continue;
    }
    const auto& mapped = std::get<MappedRow>(row);
    JSX_TRY(std::string item_type, map_item_type(ctx, scope, mapped.list, table.line));
    std::string item = mapped.params.empty() ? "__item" : mapped.params[0];
    const std::string* index = mapped.params.size() >= 2 ? &mapped.params[1] : nullptr;
    // The item and index names exist in the inner scope, which the cells are written with. The
    // list itself is renamed through the outer scope, since it is evaluated outside the loop body.
    ComponentScope inner = loop_scope(scope, item, item_type, index);
    // The generated loop walks items without a counter, so the index is a variable declared ahead
    // of it and raised after each row: 0 for the first item, 1 for the second.
    if (index) out += indent + "int " + *index + " = 0\n";
    out += indent + "for (" + item_type + " " + item + " in " + rename_through(scope, mapped.list) + ") {\n";
    JSX_CHECK(emit_table_row(ctx, inner, template_cells(mapped.node), false, table.columns, out, depth + 1));
    if (index) out += indent + "    " + *index + " = " + *index + " + 1\n";
    out += indent + "}\n";
  }
  out += indent + "end_grid(app)\n" + indent + "end_box(app)\n";
  return Unit{};
}

}  // namespace

EmitStatus emit_table_row(EmitCtx& ctx, const ComponentScope& scope, const Nodes& cells, bool header, size_t columns,
                          std::string& out, size_t depth) {
  for (const JsxNode& node : cells) {
    const auto* cell = node.get_if<JsxNode::Element>();
    if (!cell) continue;
    std::string classes = string_class(cell->attrs);
    if (cell->tag == "th" || header) classes = "font-bold " + classes;
    bool has_element = std::any_of(cell->children.begin(), cell->children.end(),
                                   [](const JsxNode& c) { return c.is<JsxNode::Element>(); });
    // Text with a `b` element becomes one markup label, text and plain expressions alone become a
    // plain label, and a cell holding a block element such as a `div` gets a box of its own. An
    // empty cell counts as inline and takes the plain label.
    if (all_inline(cell->children) && has_element) {
      JSX_TRY(std::string markup, inline_markup_literal(ctx, cell->children, cell->line));
      bool link = links_to_route(markup);
      JSX_CHECK(emit_markup_label(ctx, scope, markup, cell->attrs, classes, link, out, depth));
    } else if (all_inline(cell->children)) {
      JSX_TRY(std::string text, emit_text_element(cell->children, cell->line));
      // The class goes in as the extra pair because emit_text_widget would otherwise read it from
      // the cell's attributes and lose the bold prefix.
      JSX_CHECK(emit_text_widget(ctx, scope, "add_label", text, cell->attrs, {{"class", classes}}, out, depth));
    } else {
      std::string w = fresh_name(ctx, "w");
      out += pad(depth) + "int " + w + " = begin_box(app, 0)\n";
      JSX_CHECK(emit_common_attrs(ctx, scope, w, cell->attrs, classes, attr_text(cell->attrs, "name"), out, depth));
      JSX_CHECK(emit_flow_children(ctx, scope, cell->children, out, depth + 1));
      out += pad(depth) + "end_box(app)\n";
    }
  }
  // No row separator is written, so a short row must be filled up: 2 cells in a grid of 4 columns
  // get 2 empty labels, or the next row's cells would slide into this one.
  for (size_t i = cells.size(); i < columns; ++i) out += pad(depth) + "add_label(app, \"\")\n";
  return Unit{};
}

EmitStatus emit_table(EmitCtx& ctx, const ComponentScope& scope, const Attrs& attrs, const Nodes& children, size_t line,
                      std::string& out, size_t depth) {
  Table table{attrs, string_class(attrs), attr_text(attrs, "name"), std::nullopt, 1, {}, line};
  for (const JsxNode& child : children) {
    const auto* e = child.get_if<JsxNode::Element>();
    if (e && (e->tag == "thead" || e->tag == "tbody" || e->tag == "tfoot")) {
      for (const JsxNode& row : e->children) collect_table_row(row, e->tag == "thead", table.rows);
    } else if (e && e->tag == "caption") {
      // With several captions the last one wins.
      table.caption = *e;
    } else {
      collect_table_row(child, false, table.rows);
    }
  }
  std::vector<std::string> deps;
  for (const TableRow& row : table.rows) {
    size_t cells = 0;
    if (const auto* literal = std::get_if<LiteralRow>(&row)) {
      cells = table_cells(literal->row.children).size();
    } else {
      const auto& mapped = std::get<MappedRow>(row);
      cells = template_cells(mapped.node).size();
      // Literal rows add no dependencies here; their labels bind to state one by one. Names shared
      // by several mapped rows are kept once, in the order first seen.
      for (const std::string& name : subtree_deps(scope, mapped.list, {mapped.node})) {
        if (std::find(deps.begin(), deps.end(), name) == deps.end()) deps.push_back(name);
      }
    }
    table.columns = std::max(table.columns, cells);
  }
  // The writer captures the local table by reference, so it must run before emit_table returns and
  // must not be stored.
  return emit_region(ctx, scope, deps, out, depth,
                     [&table](EmitCtx& c, const ComponentScope& s, std::string& o, size_t d) {
                       return emit_table_grid(table, c, s, o, d);
                     });
}

}  // namespace vevez::jsx
