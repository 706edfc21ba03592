// A `sink` parameter arrives owning its value: it is released by the
// function of its own type, never by a plain free of something else.

#include <gtest/gtest.h>

#include "ir/body.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

const Body* body_named(const Module& m, std::string_view name) {
  for (const Body& b : m.functions) {
    if (b.name == name) return &b;
  }
  return nullptr;
}

TEST(LowerSinkParams, EachTypeIsReleasedByItsOwnFunction) {
  Module m = lower_ok(R"(
struct Box {
    string label
    int n
}

fun take_text(sink string s) {
    println(s)
}

fun take_ints(sink int[] xs) {
    println(len(xs))
}

fun take_texts(sink string[] xs) {
    println(len(xs))
}

fun take_box(sink Box b) {
    println(b.n)
}

fun main() {
}
)");
  struct Case {
    const char* fn;
    const char* kind;  // empty: released by the struct's own drop function
  };
  const Case cases[] = {
      {"take_text", "Free"},
      {"take_ints", "ArrayFreeData"},
      {"take_texts", "ArrayFreePtr"},
      {"take_box", ""},
  };
  for (const Case& c : cases) {
    const Body* b = body_named(m, c.fn);
    ASSERT_NE(b, nullptr) << c.fn;
    ASSERT_EQ(b->params.size(), 1u) << c.fn;
    EXPECT_EQ(b->sink_param_positions, std::vector<uint64_t>{0}) << c.fn;
    const Local& p = b->local(b->params[0]);
    std::string kind = p.drop_kind ? std::string(drop_kind_name(*p.drop_kind)) : "";
    EXPECT_EQ(kind, c.kind) << c.fn;
  }
}

// A function that only borrows a value and hands it to a sink parameter
// gives a copy: the callee releases that, the caller still its own. A sink
// parameter handed on is the function's own to give.
TEST(LowerSinkParams, BorrowedParametersHandedToSinksAreCopied) {
  Module m = lower_ok(R"(
fun take(sink string s) {
    println(s)
}

fun take_ints(sink int[] xs) {
    println(len(xs))
}

fun text(string s) {
    take(s)
}

fun ints(int[] xs) {
    take_ints(xs)
}

fun owned(sink string s) {
    take(s)
}

fun main() {
}
)");
  EXPECT_EQ(callees(m, "text"), (std::vector<std::string>{"__vesk_str_dup", "take"}));
  EXPECT_EQ(callees(m, "ints"), (std::vector<std::string>{"__vesk_array_dup_data", "take_ints"}));
  EXPECT_EQ(callees(m, "owned"), (std::vector<std::string>{"take"}));
}

// Parameter positions count the call's arguments, where a method's receiver
// comes first.
TEST(LowerSinkParams, MethodPositionsCountTheReceiver) {
  Module m = lower_ok(R"(
struct Holder {
    int n

    fun keep(int k, sink string s) {
        println(s)
    }

    fun bump(inout int total) {
        total = total + self.n
    }
}

fun free_keep(int k, sink string s) {
    println(s)
}

fun main() {
}
)");
  const Body* keep = body_named(m, "Holder__keep");
  const Body* bump = body_named(m, "Holder__bump");
  const Body* free_keep = body_named(m, "free_keep");
  ASSERT_TRUE(keep && bump && free_keep);
  EXPECT_EQ(keep->sink_param_positions, std::vector<uint64_t>{2});
  EXPECT_EQ(bump->inout_param_positions, std::vector<uint64_t>{1});
  EXPECT_EQ(free_keep->sink_param_positions, std::vector<uint64_t>{1});
  // The position names the parameter that owns what it is given.
  EXPECT_TRUE(keep->local(keep->params[2]).drop_kind.has_value());
}

}  // namespace
}  // namespace vevez::ir::testing
