/*
 * Checks the small helpers that read attributes and children for the writers: whether a value
 * counts as text or as an expression, which children are widgets, icons or table cells, and which
 * names an import line brings in. They are plain queries on parsed markup, so no harness is
 * needed, and each test parses one crowded element and asks it many things.
 */
#include "jsx/emit_services.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "emit_harness.h"

namespace vevez::jsx {
namespace {

using Strings = std::vector<std::string>;
using testing::element;

TEST(AttrReadings, TextExpressionAndNumbers) {
  JsxNode::Element e = element(
      "<i a={24} b=\"24\" c={size} d e={\"lit\\\"\"} f={ -1.5e3 } h={nan} i={0x10} j={() => 1} a=\"second\" />");
  e.attrs.push_back(JsxAttr{"g", AttrValue::Expr{MarkupExpr::Code{"\""}}});  // a lone quote counts as both ends
  struct Case {
    const char* name;
    std::optional<std::string> text, expr;
  };
  // Text and expression exclude each other, and a bare attribute or an arrow function is neither.
  // A number in braces counts as text, with nan among the numbers but 0x10 left as an expression.
  // Of two attributes named a the first wins, and the escape inside e is kept as written.
  const Case cases[] = {
      {"a", "24", std::nullopt},         {"b", "24", std::nullopt},          {"c", std::nullopt, "size"},
      {"d", std::nullopt, std::nullopt}, {"e", "lit\\\"", std::nullopt},     {"f", "-1.5e3", std::nullopt},
      {"g", std::nullopt, std::nullopt}, {"h", "nan", std::nullopt},         {"i", std::nullopt, "0x10"},
      {"j", std::nullopt, std::nullopt}, {"zz", std::nullopt, std::nullopt},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(attr_text(e.attrs, k.name), k.text) << k.name;
    EXPECT_EQ(attr_expr(e.attrs, k.name), k.expr) << k.name;
  }
}

TEST(ElementQueries, ChildrenAndIcons) {
  JsxNode::Element e = element(
      "<div><summary>S</summary><b>x</b>{a && <i/>}<Icon name=\"go\" size=\"+24\"/><td>1</td><Icon size=\"-\"/>"
      "<th/></div>");
  // The div has seven children: summary, b, a condition, two icons, td and th. That gives six
  // without the summary and five without the icons.
  EXPECT_TRUE(has_widget_child(e.children));
  EXPECT_TRUE(has_block_child(e.children));
  JsxNode::Element text = element("<p>a {b} <b>c</b> {() => d}</p>");
  EXPECT_TRUE(has_widget_child(text.children));
  // The b element is a widget child but an inline one, so it makes no block.
  EXPECT_FALSE(has_block_child(text.children));
  EXPECT_FALSE(has_widget_child(element("<p>a {b} {() => d}</p>").children));
  EXPECT_EQ(summary_children(e.children)->size(), 1u);
  EXPECT_FALSE(legend_children(e.children));
  EXPECT_EQ(children_except_summary(e.children).size(), 6u);
  EXPECT_EQ(children_except_icon(e.children).size(), 5u);
  EXPECT_EQ(table_cells(e.children).size(), 2u);
  auto icon = icon_child(e.children);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->name, "go");
  EXPECT_EQ(icon->size, 24);
  // Searching on from the index after a hit finds the next icon. Its size is a lone minus sign,
  // which reads as 0, and its missing name as an empty string.
  auto next = icon_child(e.children, icon->index + 1);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->name, "");
  EXPECT_EQ(next->size, 0);
  EXPECT_FALSE(icon_child(e.children, next->index + 1));
  EXPECT_TRUE(has_on_submit(element("<f onSubmit={s}/>").attrs));
  EXPECT_FALSE(has_checked(element("<f checkedx/>").attrs));
}

TEST(AttrFilters, ExactNamesOnly) {
  JsxNode::Element e = element("<i class=\"a\" classes=\"b\" className=\"c\" name=\"n\" names />");
  Strings kept;
  for (const JsxAttr& a : without_class_attrs(e.attrs)) kept.push_back(a.name);
  EXPECT_EQ(kept, (Strings{"classes", "name", "names"}));
  kept.clear();
  for (const JsxAttr& a : without_name_attr(e.attrs)) kept.push_back(a.name);
  EXPECT_EQ(kept, (Strings{"class", "classes", "className", "names"}));
  EXPECT_EQ(ident_prefix(" x"), "");
  EXPECT_EQ(ident_prefix("T<U>"), "T");
  EXPECT_EQ(ident_prefix("Todo_2 {"), "Todo_2");
}

TEST(DevAndImports, RowFieldsAndImportedNames) {
  // Only a plain string field goes through __dev_esc; an optional string is interpolated like a
  // number.
  EXPECT_EQ(dev_save_fields({{"title", "string"}, {"n", "int"}, {"s", "string?"}}),
            (Strings{"__dev_esc(x.title)", "\"${x.n}\"", "\"${x.s}\""}));
  Strings lines = {"import { a, b } from \"std:ui\"", "import {c} from 'std:ui'", "import { d , } from \"std:ui\"",
                   "import { e } from \"./x.vesk\""};
  // The module is matched together with its quotes, so the two quote styles are looked up apart,
  // and the trailing comma after d yields no empty name.
  EXPECT_EQ(import_names(lines, "\"std:ui\""), (Strings{"a", "b", "d"}));
  EXPECT_EQ(import_names(lines, "'std:ui'"), (Strings{"c"}));
  EXPECT_EQ(import_names(lines, "\"std:io\""), Strings{});
}

}  // namespace
}  // namespace vevez::jsx
