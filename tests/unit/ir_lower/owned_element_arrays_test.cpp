// Arrays whose elements are heap objects of their own: enum records and
// any-value arrays. Each element has exactly one owner, the array.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

constexpr const char* kShape = "enum Shape { Circle(double), Label(string), Empty }\n";

size_t count(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<size_t>(std::count(names.begin(), names.end(), name));
}

// The first position of name in names, or names.size().
size_t position(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

TEST(LowerEnumArrays, FreshRecordsMoveInAndVariablesAreCopied) {
  Module m = lower_verified(std::string(kShape) + R"(fun main() {
    Shape a = Shape::Empty
    Shape[] xs = [Shape::Circle(1.5), a, Shape::Label("x")]
    println(xs.len())
})");
  const Body& b = *m.find_function("main");
  // Only the variable's record is copied: the two constructions are the
  // array's own, and no longer released by themselves.
  EXPECT_EQ(count(callees(b), "__vesk_enum_dup"), 1u);
  std::vector<std::string> owners;
  for (const Local& l : b.locals) {
    if (l.drop_kind == DropKind::EnumFree) owners.push_back(l.name.value_or("temp"));
  }
  EXPECT_EQ(owners, std::vector<std::string>{"temp"});  // the construction `a` holds
  bool array_owned = false;
  for (const Local& l : b.locals) {
    array_owned |=
        l.ty == IrType::ptr(IrType::ptr(IrType::struct_("__Enum"))) && l.drop_kind == DropKind::ArrayFreeStructs;
  }
  EXPECT_TRUE(array_owned);
}

TEST(LowerEnumArrays, ReadsCopyAndWritesReleaseTheOldRecordAfterCopying) {
  Module m = lower_verified(std::string(kShape) + R"(fun main() {
    Shape[] xs = [Shape::Empty, Shape::Label("x")]
    Shape first = xs[1]
    xs[0] = xs[1]
    Shape[] copy = xs
    Shape last = copy.pop()
    match (first) {
        Label(t) => println(t)
        _ => println("?")
    }
    match (last) {
        Empty => println("empty")
        _ => println("?")
    }
})");
  std::vector<std::string> c = callees(*m.find_function("main"));
  // xs[1] read twice, each a copy; the element write copies before it frees.
  EXPECT_EQ(count(c, "__vesk_enum_dup"), 2u);
  size_t free_at = position(c, "__vesk_enum_free");
  ASSERT_LT(free_at, c.size());
  std::vector<std::string> before(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(free_at));
  EXPECT_EQ(count(before, "__vesk_enum_dup"), 2u);
  EXPECT_EQ(count(c, "__vesk_array_dup_enums"), 1u);
  EXPECT_EQ(count(c, "__vesk_array_pop_ptr"), 1u);
}

TEST(LowerAnyArrays, NestedArraysCopyPrintAndReleaseRowByRow) {
  Module m = lower_verified(R"(fun main() {
    any[][] g = [[1, "a"], [2.5, null]]
    any[][] copy = g
    g[0] = [true, "b"]
    println(copy)
    any[] row = g.pop()
    println(row)
})");
  std::vector<std::string> c = callees(*m.find_function("main"));
  EXPECT_EQ(count(c, "__vesk_any_array_dup_nested"), 1u);
  EXPECT_EQ(count(c, "__vesk_any_array_nested_to_s"), 1u);
  EXPECT_EQ(count(c, "__vesk_any_array_free"), 1u);  // the replaced row
  EXPECT_EQ(count(c, "__vesk_array_pop_ptr"), 1u);
}

}  // namespace
}  // namespace vevez::ir::testing
