// Json handles kept by struct fields, given to sink parameters and returned:
// each holder has a reference of its own, so the lowering takes one wherever
// a handle gains a holder and gives one back wherever a holder goes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

long count_of(const std::vector<std::string>& calls, std::string_view callee) {
  return std::count(calls.begin(), calls.end(), callee);
}

TEST(LowerStructJsonFields, DropReleasesCopyRetainsAndStoresTakeTheirOwnReference) {
  Module m = lower_ok(R"vesk(struct Box {
    Json j
    string name
}
fun main() {
    Json doc = json_object()
    Box b = Box { j: doc, name: "b" }
    b.j = b.j
    println(b.j)
}
)vesk");
  expect_verifies(m);
  EXPECT_EQ(count_of(callees(m, "__vesk_drop_Box"), "__vesk_json_free"), 1);
  EXPECT_EQ(count_of(callees(m, "__vesk_copy_Box"), "__vesk_json_retain"), 1);
  // The literal retains the variable's handle; the self-store retains the
  // value before it gives the old one back.
  std::vector<std::string> main_calls = callees(m, "main");
  EXPECT_EQ(count_of(main_calls, "__vesk_json_retain"), 2);
  auto retain = std::find(main_calls.rbegin(), main_calls.rend(), "__vesk_json_retain");
  auto release = std::find(main_calls.rbegin(), main_calls.rend(), "__vesk_json_free");
  ASSERT_NE(release, main_calls.rend());
  EXPECT_GT(retain.base(), main_calls.begin());
  EXPECT_LT(retain.base(), release.base()) << "the old value is released after the new one is held";
}

TEST(LowerStructJsonFields, SinkParametersOwnAndReturnedParametersAreRetained) {
  Module m = lower_ok(R"vesk(fun consume(sink Json j): long {
    return j.len()
}
fun same(Json j): Json {
    return j
}
fun keep(): Json {
    Json d = json_array()
    return d
}
fun main() {
    Json d = json_array()
    println(same(d))
    println(consume(same(d)))
    println(keep())
}
)vesk");
  expect_verifies(m);
  const Body& consume = *m.find_function("consume");
  ASSERT_EQ(consume.params.size(), 1u);
  EXPECT_EQ(consume.local(consume.params[0]).drop_kind, DropKind::JsonFree);
  EXPECT_EQ(count_of(callees(m, "same"), "__vesk_json_retain"), 1);
  // A local variable's handle too: the caller gets a reference of its own
  // (the variable gives back its own at the return), so the function's
  // result always carries one.
  EXPECT_EQ(count_of(callees(m, "keep"), "__vesk_json_retain"), 1);
}

}  // namespace
}  // namespace vevez::ir::testing
