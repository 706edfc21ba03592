// Map fields of structs belong to their struct: a copy gets its own (a map
// of structs clones each value), the drop releases it, and a replaced map
// goes once the new one, a copy of another struct's, is in hand.

#include <gtest/gtest.h>

#include <string>

#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

TEST(LowerStructMapFields, MapFieldsAreCopiedAndReleasedWithTheirStruct) {
  Module m = lower_ok(R"vesk(struct P {
    int n
}
struct T {
    map<string, int> counts
    map<string, string> notes
    map<string, P> points
    map<string, double> weights
}
fun main() {
    T t = T { counts: {"a": 1}, notes: {"b": "c"}, points: {}, weights: {"w": 1.5} }
    T u = T { counts: {}, notes: t.notes, points: {}, weights: {} }
    t.notes = u.notes
    println(t.counts.len())
}
)vesk");
  expect_verifies(m);
  const Body& drop = *m.find_function("__vesk_drop_T");
  EXPECT_EQ(count_calls(drop, "__vesk_map_si_free"), 1);
  EXPECT_EQ(count_calls(drop, "__vesk_map_ss_free"), 1);
  EXPECT_EQ(count_calls(drop, "__vesk_map_sp_free"), 2);
  const Body& copy = *m.find_function("__vesk_copy_T");
  EXPECT_EQ(count_calls(copy, "__vesk_map_si_dup"), 1);
  EXPECT_EQ(count_calls(copy, "__vesk_map_ss_dup"), 1);
  EXPECT_EQ(count_calls(copy, "__vesk_map_any_dup"), 1);
  ASSERT_EQ(count_calls(copy, "__vesk_map_sp_dup_with"), 1);
  for (const Inst* i : all_insts(copy)) {
    const auto* c = i->get_if<Inst::Call>();
    if (!c || c->callee != "__vesk_map_sp_dup_with") continue;
    ASSERT_EQ(c->args.size(), 2u);
    ASSERT_TRUE(c->args[1].is_const());
    EXPECT_EQ(c->args[1].constant().value.text, "__vesk_clone_P");
  }
  // Another struct's map is copied into the literal and into the field it
  // replaces, and the replaced map is released.
  const Body& main = *m.find_function("main");
  EXPECT_EQ(count_calls(main, "__vesk_map_ss_dup"), 2);
  EXPECT_EQ(count_calls(main, "__vesk_map_ss_free"), 1);
}

}  // namespace
}  // namespace vevez::ir::testing
