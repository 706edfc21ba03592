/*
 * Checks the questions the writers ask about a scope: which state an expression or a subtree
 * reads, what type a name has, and what a mapped list holds, along with the splitting of a menu
 * list into labels and handlers. Most tests share one hand-filled scope and compare exact lists,
 * because the order of the dependencies is part of the result.
 */
#include "jsx/emit_scope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emit_harness.h"
#include "jsx/emit_services.h"

namespace vevez::jsx {
namespace {

using Strings = std::vector<std::string>;
using testing::Harness;

// The name shadowed is both state and local, so a lookup that asked the state first would report a
// dependency for it. The fields of User let a list be found behind a dotted name.
Harness todo_app() {
  Harness h;
  h.state("count").state("name", "string").controller("items").state("user", "User?").state("shadowed");
  h.local("shadowed", "int").local("label", "string");
  h.ctx.struct_fields["User"] = {{"tags", "string[]"}, {"name", "string"}};
  return h;
}

TEST(ExprDeps, StateInFirstUseOrderControllersWithTheirCounter) {
  Harness h = todo_app();
  struct Case {
    std::string text;
    Strings deps;
  };
  // A name used twice is listed once. A controller brings a second entry ending in __v, a
  // double-quoted string is searched for interpolations but a single-quoted one is not, and a name
  // after a dot is a field, not a read.
  const Case cases[] = {
      {"count + count * 2", {"__App__count"}},
      {"items.length + count", {"__App__items", "__App__items__v", "__App__count"}},
      {"\"${name} has count\"", {"__App__name"}},  // words of the literal part are no reads
      {"'${count}'", {}},
      {"shadowed + label", {}},  // local types shadow state
      {"obj.count + f(x)", {}},
      {"", {}},
  };
  for (const Case& k : cases) EXPECT_EQ(expr_deps(h.scope, k.text), k.deps) << k.text;
  EXPECT_EQ(expr_deps(ComponentScope{}, "count"), Strings{});
}

TEST(SubtreeDeps, ExpressionFirstThenTheSubtreeWithoutHandlers) {
  Harness h = todo_app();
  JsxNode::Element e = testing::element(
      "<div title={name} onClick={() => count + 1} onx={items}>"
      "  {count > 0 && <b>{count}</b>}"
      "  {items.map((count) => <i>{count}</i>)}"
      "  <p class={() => user}>text</p>"
      "</div>");
  std::string gathered;
  gather_subtree_exprs(JsxNode(e), gathered);
  // Each expression is followed by a blank. Attributes starting with "on" are skipped, onx
  // included, and an arrow function as the class value adds nothing.
  EXPECT_EQ(gathered, "name count > 0 count items count ");
  EXPECT_EQ(subtree_deps(h.scope, "user.name + name", {JsxNode(e)}),
            (Strings{"__App__user", "__App__name", "__App__count", "__App__items", "__App__items__v"}));
}

TEST(ScopeTypeOf, LocalsBeforeState) {
  Harness h = todo_app();
  EXPECT_EQ(scope_type_of(h.scope, "shadowed"), "int");
  EXPECT_EQ(scope_type_of(h.scope, "name"), "string");
  EXPECT_EQ(scope_type_of(h.scope, "nothing"), std::nullopt);
}

TEST(ParseMenuItems, ItemsAndShapeErrors) {
  using Items = std::vector<MenuItem>;
  // Commas inside quotes or parentheses do not split an item, a trailing comma adds none, and an
  // item without a handler gets an empty one.
  auto items = parse_menu_items(R"( [["Open", () => open(f)], ["Copy, all", () => copy(a, b)], [Plain], ["Gone"], ] )");
  ASSERT_TRUE(items.ok());
  EXPECT_EQ(*items, (Items{{"Open", "() => open(f)"}, {"Copy, all", "() => copy(a, b)"}, {"Plain", ""}, {"Gone", ""}}));
  EXPECT_EQ(parse_menu_items("[]").value(), Items{});
  EXPECT_EQ(parse_menu_items("[[\"A\", f], B]").error(), "a menu item is `[\"Label\", () => …]`, got `B`");
  for (const char* text : {"", "[", "{}", "open"}) {
    EXPECT_EQ(parse_menu_items(text).error(), "menu items are `[[\"Label\", () => …], …]`") << text;
  }
}

TEST(MapItemType, FromTheListOrAStructField) {
  Harness h = todo_app();
  h.local("rows", "Row[]");
  EXPECT_EQ(map_item_type(h.ctx, h.scope, " items ", 3).value(), "string");
  EXPECT_EQ(map_item_type(h.ctx, h.scope, "rows", 3).value(), "Row");
  // The type of user is User?, its field tags is string[], and so one item is a string.
  EXPECT_EQ(map_item_type(h.ctx, h.scope, "user.tags", 3).value(), "string");  // "?" dropped
  for (const char* list : {"user.name", "other", "count", "a.b.tags"}) {
    auto result = map_item_type(h.ctx, h.scope, list, 7);
    ASSERT_FALSE(result.ok()) << list;
    // The caller's line, here 7, is handed through into the error.
    EXPECT_EQ(result.error(), (EmitError{"cannot tell what `" + std::string(list) +
                                             "` holds: `.map` needs an array declared with a type, like `string[] " +
                                             list + " = []` or `useState<Todo[]>([])`",
                                         7}));
  }
}

}  // namespace
}  // namespace vevez::jsx
