// The lowering takes the types of values from the checker: what a task, a
// channel, a function value or a Result holds, which instance a generic call
// needs, and the type of a map reached through a field. Each case is one
// that the lowering's own tracking of values got wrong or could not lower.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

// The calls of a body whose callee starts with the prefix, in order.
std::vector<std::string> calls_starting(const Module& m, const std::string& fn, std::string_view prefix) {
  std::vector<std::string> out;
  for (const std::string& c : callees(m, fn)) {
    if (c.starts_with(prefix)) out.push_back(c);
  }
  return out;
}

TEST(LowerCheckedTypes, AnAwaitedTaskFromACallHandsBackItsResultType) {
  // `u` holds the Task<string> a function returned: the answer is the task's
  // string, copied for the variable, like the answer of a declared Task<string>.
  Module m = lower_verified(R"vesk(fun shout(string s) : string {
    return s + "!"
}
fun start(string s) : Task<string> {
    return spawn shout(s)
}
fun main() {
    auto u = start("b")
    string got = await u
    println(got)
}
)vesk");
  EXPECT_EQ(calls_starting(m, "main", "__vesk_str_dup"), std::vector<std::string>{"__vesk_str_dup"});
}

TEST(LowerCheckedTypes, AChannelFirstSentToInALambdaIsReadWithThatType) {
  Module m = lower_verified(R"vesk(fun main() {
    auto ch = channel(4)
    auto send = fun (string s) {
        ch.send(s)
    }
    send("a")
    string got = ch.recv()
    println(got)
}
)vesk");
  EXPECT_EQ(count_calls(*m.find_function("main"), "__vesk_chan_recv_str"), 1);
  EXPECT_EQ(count_calls(*m.find_function("main"), "__vesk_chan_recv"), 0);
}

TEST(LowerCheckedTypes, ALambdaTakesItsParameterTypesFromAMethodsFunctionParameter) {
  Module m = lower_verified(R"vesk(struct Counter {
    int n
    fun apply(fun(int) : int f) : int {
        return f(self.n)
    }
}
fun main() {
    Counter c = Counter { n: 2 }
    println(c.apply(fun (x) => x * 10))
}
)vesk");
  const Body* lambda = m.find_function("__lambda_0");
  ASSERT_NE(lambda, nullptr);
  ASSERT_EQ(lambda->params.size(), 2u);
  EXPECT_EQ(lambda->local(lambda->params[1]).ty, IrType::i32());
  EXPECT_EQ(lambda->ret, IrType::i32());
}

TEST(LowerCheckedTypes, AGenericCallTakesTheBindingsTheCheckerFound) {
  // T is bound by the Result argument, before the int literal of the
  // fallback could bind it.
  Module m = lower_verified(R"vesk(fun value_or<T>(Result<T, string> r, T fallback) : T {
    if (fallback == fallback) {
        return r?
    }
    return fallback
}
fun main() {
    long big = 5000000000
    Result<long, string> r = Ok(big)
    println(value_or(r, 0))
    println(value_or<string>(Ok("s"), "t"))
}
)vesk");
  EXPECT_NE(m.find_function("value_or__i64"), nullptr);
  EXPECT_EQ(m.find_function("value_or__i32"), nullptr);
  EXPECT_NE(m.find_function("value_or__str"), nullptr);
}

TEST(LowerCheckedTypes, AnElementWrittenThroughAFieldPathIsReachedOnce) {
  // The path is read where the entry is written, not once more beforehand.
  Module m = lower_verified(R"vesk(struct Tally {
    map<string, int> counts
    int[] xs
}
fun main() {
    Tally t = Tally { counts: {"a": 1}, xs: [1, 2] }
    t.counts["b"] = 2
    t.xs[0] = 3
    println(t.counts["b"] + t.xs[0])
}
)vesk");
  int field_reads = 0;
  for (const Inst* i : all_insts(*m.find_function("main"))) {
    if (const auto* g = i->get_if<Inst::GepField>(); g && g->struct_name == "Tally") ++field_reads;
  }
  // Two writes and two reads of a field, plus the literal's two stores.
  EXPECT_EQ(field_reads, 6);
}

}  // namespace
}  // namespace vevez::ir::testing
