// Fluxes, watches, batches and cleanups.

#include <gtest/gtest.h>

#include <string>

#include "ir/dump.h"
#include "ir/verify.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

// Labels come back in storage order with their numeric suffixes, so comparing them against a list
// pins block order and numbering as well as the count.
std::vector<std::string> labels(const Body& b) {
  std::vector<std::string> out;
  for (const Block& blk : b.blocks) out.push_back(blk.label);
  return out;
}

// Counts call sites in the body, not executions: a watch body expanded at two places counts twice.
// Only two-argument calls whose second argument is the constant `arg` match; the first argument is
// not looked at.
int count_calls(const Body& b, const std::string& callee, int64_t arg) {
  int n = 0;
  for (const Inst* i : all_insts(b)) {
    const auto* c = i->get_if<Inst::Call>();
    if (c && c->callee == callee && c->args.size() == 2 && c->args[1].is_const() &&
        c->args[1].constant().value.int_value == arg) {
      ++n;
    }
  }
  return n;
}

TEST(LowerReactive, LocalFluxIsRecomputedAtEachReadWhenDirty) {
  Module m = lower_ok(R"(fun main() {
    int a = 1
    flux int b = a + 1
    println(b)
    a = 5
    println(b)
})");
  const Body& b = *m.find_function("main");
  // Each read gets its own recompute and ready pair, so two printlns of b give four blocks after
  // the entry.
  EXPECT_EQ(labels(b),
            (std::vector<std::string>{"entry_0", "b_recompute_1", "b_ready_2", "b_recompute_3", "b_ready_4"}));
  // The write of a marks b dirty: declaration, recomputations and the write
  // all store into the flag.
  uint32_t dirty = kInvalidIndex;
  for (const Local& l : b.locals) {
    if (l.name == "b_dirty") dirty = l.id.index;
  }
  // Stop here if the flag local was not found, because the store filter below would have no real
  // index to match.
  ASSERT_NE(dirty, kInvalidIndex);
  std::vector<int64_t> flag_stores;
  for (const Inst* i : all_insts(b)) {
    const auto* s = i->get_if<Inst::Store>();
    if (s && s->dest_ptr.local.index == dirty) {
      flag_stores.push_back(static_cast<int64_t>(s->value.constant().value.int_value));
    }
  }
  // In block order: the declaration, the first recompute, the write (in the
  // first read's ready block), the second recompute.
  EXPECT_EQ(flag_stores, (std::vector<int64_t>{1, 0, 1, 0}));
  expect_verifies(m);
}

TEST(LowerReactive, FluxReadInsideItsOwnDefinitionReadsTheSlot) {
  Module m = lower_ok(R"(fun main() {
    int a = 1
    flux int b = a + 1
    println(b)
})");
  // The single println accounts for one recompute and ready pair after the entry; a second flag
  // test within the recompute would add blocks.
  EXPECT_EQ(labels(*m.find_function("main")).size(), 3u);
}

TEST(LowerReactive, TopLevelWatchRunsAtStartAndAfterEachTriggeringWrite) {
  Module m = lower_ok(R"(int clicks = 0
watch (clicks) {
    println(7)
}
fun click() {
    clicks = clicks + 1
}
fun other() {
    int clicks = 3
    clicks = 4
}
fun main() {
    click()
})");
  // The run at program start is expanded in main itself. The run caused by click() is counted in
  // click, so main still has one.
  EXPECT_EQ(count_calls(*m.find_function("main"), "printf", 7), 1);
  EXPECT_EQ(count_calls(*m.find_function("click"), "printf", 7), 1);
  // The trigger names are names: a local of that name fires the watch too.
  EXPECT_EQ(count_calls(*m.find_function("other"), "printf", 7), 1);
  EXPECT_EQ(labels(*m.find_function("click")), (std::vector<std::string>{"entry_0", "watch_1", "watch_done_2"}));
  expect_verifies(m);
}

TEST(LowerReactive, FluxGlobalHasADirtyFlagGlobalSetAfterWrites) {
  Module m = lower_ok(R"(int base = 2
flux int twice = base * 2
fun bump() {
    base += 1
}
fun main() {
    println(twice)
})");
  ASSERT_EQ(m.globals.size(), 3u);
  EXPECT_EQ(m.globals[1].name, "twice");
  // twice has no initial value because its flag starts at 1: the first read finds it dirty and
  // computes it, which is why no init function is needed either.
  EXPECT_FALSE(m.globals[1].init.has_value());
  EXPECT_EQ(m.globals[2].name, "twice__dirty");
  EXPECT_EQ(m.globals[2].ty, IrType::i1());
  EXPECT_EQ(m.globals[2].init, "1");
  EXPECT_FALSE(m.init_fn.has_value());
  std::string bump = dump_body(*m.find_function("bump"));
  // The two searches are independent: they show that bump's dump mentions the flag and an I1
  // constant 1, without tying both to one instruction.
  EXPECT_NE(bump.find("GlobalPtr(\"twice__dirty\")"), std::string::npos);
  EXPECT_NE(bump.find("value: Const(Int(1), I1)"), std::string::npos);
  EXPECT_EQ(labels(*m.find_function("main")),
            (std::vector<std::string>{"entry_0", "twice_recompute_1", "twice_ready_2"}));
  expect_verifies(m);
}

TEST(LowerReactive, BatchRunsEachTriggeredWatchOnceAfterItsBody) {
  Module m = lower_ok(R"(fun main() {
    int a = 0
    int b = 0
    watch (a, b) {
        println(9)
    }
    batch {
        a = 1
        b = 2
        a = 3
    }
})");
  const Body& b = *m.find_function("main");
  EXPECT_EQ(count_calls(b, "printf", 9), 2);  // where the watch stands, then once after the batch
  // All three writes sit in batch_3, and the one triggered run, watch_5, comes only after
  // batch_done_4. Without the batch, each write would be followed by a run of its own.
  EXPECT_EQ(labels(b), (std::vector<std::string>{"entry_0", "watch_1", "watch_done_2", "batch_3", "batch_done_4",
                                                 "watch_5", "watch_done_6"}));
  expect_verifies(m);
}

TEST(LowerReactive, CleanupRunsBeforeEachLaterRunOnly) {
  Module m = lower_ok(R"(fun main() {
    int seen = 0
    watch (seen) {
        println(1)
        cleanup {
            println(2)
        }
    }
    seen = 5
})");
  const Body& b = *m.find_function("main");
  // The watch body appears where it stands and after `seen = 5`. The cleanup appears once, ahead
  // of the second run: nothing precedes the first run, and leaving main adds no further cleanup.
  EXPECT_EQ(count_calls(b, "printf", 1), 2);
  EXPECT_EQ(count_calls(b, "printf", 2), 1);
  expect_verifies(m);
}

// Watch bodies are expanded inline at the writes that trigger them, so `n = n + 1` inside the body
// would expand forever if nesting were not cut off. The finite count shows that it is.
TEST(LowerReactive, AWatchWritingItsOwnTriggerDoesNotReenterItself) {
  Module m = lower_ok(R"(fun main() {
    int n = 0
    watch (n) {
        n = n + 1
        println(4)
    }
    n = 10
})");
  // The first run fires itself once inline; the write after it runs it once.
  EXPECT_EQ(count_calls(*m.find_function("main"), "printf", 4), 3);
  expect_verifies(m);
}

}  // namespace
}  // namespace vevez::ir::testing

namespace vevez::ir::testing {
namespace {

// f never assigns total itself. The write arrives with the watch body expanded at `clicks = 1`, so
// the parameter needs storage that can be written even though f's own text only reads it.
TEST(LowerReactive, AParameterNamedLikeWhatAWatchWritesGetsASlot) {
  // The module watch writes `total`; inside f that name is the parameter.
  Module m = lower_ok(R"(int total = 0
int clicks = 0
watch (clicks) {
    total = total + 1
}
fun f(int total) {
    clicks = 1
    println(total)
})");
  const Body& f = *m.find_function("f");
  bool has_slot = false;
  for (const Local& l : f.locals) has_slot = has_slot || l.name == "total_ptr";
  EXPECT_TRUE(has_slot);
  expect_verifies(m);
}

}  // namespace
}  // namespace vevez::ir::testing
