// Map fields of structs: maps of strings and ints belong to their struct (a
// copy gets its own, the drop releases it); maps of pointers stay shared.

#include <gtest/gtest.h>

#include <string>

#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

int count_calls(const Body& b, std::string_view callee) {
  int n = 0;
  for (const Inst* i : all_insts(b)) {
    if (const auto* c = i->get_if<Inst::Call>(); c && c->callee == callee) ++n;
  }
  return n;
}

TEST(LowerStructMapFields, StringAndIntMapsAreCopiedAndReleasedWithTheirStruct) {
  Module m = lower_ok(R"vesk(struct P {
    int n
}
struct T {
    map<string, int> counts
    map<string, string> notes
    map<string, P> points
}
fun main() {
    T t = T { counts: {"a": 1}, notes: {"b": "c"}, points: {} }
    println(t.counts.len())
}
)vesk");
  expect_verifies(m);
  const Body& drop = *m.find_function("__vesk_drop_T");
  EXPECT_EQ(count_calls(drop, "__vesk_map_si_free"), 1);
  EXPECT_EQ(count_calls(drop, "__vesk_map_ss_free"), 1);
  EXPECT_EQ(count_calls(drop, "__vesk_map_sp_free"), 0);
  const Body& copy = *m.find_function("__vesk_copy_T");
  EXPECT_EQ(count_calls(copy, "__vesk_map_si_dup"), 1);
  EXPECT_EQ(count_calls(copy, "__vesk_map_ss_dup"), 1);
  EXPECT_EQ(count_calls(copy, "__vesk_map_sp_dup_with"), 0);
}

}  // namespace
}  // namespace vevez::ir::testing
