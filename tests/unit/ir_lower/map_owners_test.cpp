// Maps that change hands: what a function returns is its caller's own (a
// variable's, a parameter's or a field's map as a copy, a fresh one as it
// is), and a function value's map answer is owned like a named function's.

#include <gtest/gtest.h>

#include <string>

#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

TEST(LowerMapOwners, ReturnedMapsAreTheCallersOwn) {
  Module m = lower_ok(R"vesk(struct P {
    string name
}
struct B {
    map<string, P> ps
    fun all(): map<string, P> {
        return self.ps
    }
}
fun var(): map<string, string> {
    map<string, string> x = {"k": "v"}
    return x
}
fun param(map<string, int> q): map<string, int> {
    return q
}
fun lit(): map<string, string> {
    return {"k": "v"}
}
fun call(): map<string, string> {
    return var()
}
fun main() {
    println(var()["k"])
    println(param({"a": 1})["a"])
    println(lit()["k"])
    println(call()["k"])
    B b = B { ps: {} }
    println(b.all().len())
    auto f = fun () : map<string, string> => lit()
    println(f()["k"])
}
)vesk");
  expect_verifies(m);
  struct Case {
    const char* fn;
    const char* dup;
    int copies;
  } cases[] = {
      {"var", "__vesk_map_ss_dup", 1},  {"param", "__vesk_map_si_dup", 1},       {"lit", "__vesk_map_ss_dup", 0},
      {"call", "__vesk_map_ss_dup", 0}, {"B__all", "__vesk_map_sp_dup_with", 1},
  };
  for (const Case& c : cases) {
    const Body* b = m.find_function(c.fn);
    ASSERT_NE(b, nullptr) << c.fn;
    EXPECT_EQ(count_calls(*b, c.dup), c.copies) << c.fn;
    // The returned value carries the map's drop kind.
    for (const Block& blk : b->blocks) {
      const auto* r = std::get_if<Terminator::Return>(&blk.terminator.data);
      if (!r || !r->value || !r->value->is_use() || c.copies == 0) continue;
      EXPECT_TRUE(b->local(r->value->place().local).drop_kind.has_value()) << c.fn;
    }
  }
  // main: the function value's answer is owned.
  const Body& main = *m.find_function("main");
  bool owned_answer = false;
  for (const Inst* i : all_insts(main)) {
    const auto* ci = i->get_if<Inst::CallIndirect>();
    if (ci && ci->dest && ci->dest->is_local()) {
      owned_answer = main.local(ci->dest->local).drop_kind == DropKind::MapSsFree;
    }
  }
  EXPECT_TRUE(owned_answer);
}

}  // namespace
}  // namespace vevez::ir::testing
