// Array fields whose elements are owned one by one (enum records, any-value
// rows, rows of structs): each copy of the struct duplicates them deeply and
// its drop releases them with their elements.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

// The function names each call of the body passes as its last argument, by callee.
std::vector<std::string> calls_of(const Body& b, std::string_view callee) {
  std::vector<std::string> out;
  for (const Inst* i : all_insts(b)) {
    const auto* c = i->get_if<Inst::Call>();
    if (!c || c->callee != callee) continue;
    const Operand& last = c->args.back();
    const bool fn = last.is_const() && last.constant().value.kind == ConstKind::FunPtr;
    out.push_back(fn ? last.constant().value.text : "");
  }
  return out;
}

TEST(LowerStructOwnedArrayFields, EnumAnyAndStructRowsAreCopiedDeeplyAndReleasedWithTheirStruct) {
  Module m = lower_ok(R"vesk(enum Shape { Circle(double), Empty }
struct Item {
    string name
}
struct Board {
    Shape[] shapes
    any[][] cells
    Item[][] grid
}
fun main() {
    Board b = Board { shapes: [Shape::Empty], cells: [[1, "a"]], grid: [[Item { name: "a" }]] }
    Board c = b
    println(c.shapes.len())
}
)vesk");
  expect_verifies(m);
  const Body& drop = *m.find_function("__vesk_drop_Board");
  EXPECT_EQ(calls_of(drop, "__vesk_array_free_enums").size(), 1u);
  EXPECT_EQ(calls_of(drop, "__vesk_any_array_free_nested").size(), 1u);
  EXPECT_EQ(calls_of(drop, "__vesk_array_free_rows"), std::vector<std::string>{"__vesk_drop_Item"});
  EXPECT_EQ(calls_of(drop, "__vesk_array_free_data").size(), 0u);
  const Body& copy = *m.find_function("__vesk_copy_Board");
  EXPECT_EQ(calls_of(copy, "__vesk_array_dup_enums").size(), 1u);
  EXPECT_EQ(calls_of(copy, "__vesk_any_array_dup_nested").size(), 1u);
  EXPECT_EQ(calls_of(copy, "__vesk_array_dup_rows"), std::vector<std::string>{"__vesk_clone_Item"});
  EXPECT_EQ(calls_of(copy, "__vesk_array_dup_data").size(), 0u);
}

}  // namespace
}  // namespace vevez::ir::testing
