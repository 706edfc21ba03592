/*
 * Drives optimize_body and optimize_module over small hand-built bodies and checks how often the
 * passes run, what they leave behind and what a failing pass reports. The round-counting test
 * swaps in a table of fake passes whose counters are static, so the counters have to be reset
 * before each case. Other tests run the real table on a single body, or compare a two-function
 * module as text before and after.
 */
#include "opt/optimize.h"

#include <gtest/gtest.h>

#include "opt_test_util.h"

namespace vevez::opt::test {
namespace {

Body trivial() {
  FnBuilder f("f");
  BlockId b = f.block("entry");
  f.term(b, ret());
  return f.take();
}

// Counters the fake passes bump; plain statics keep the rows function pointers.
struct Calls {
  static inline int prepare = 0, round_a = 0, round_b = 0, final_ = 0;
  static inline uint32_t b_changes_until = 0;  // round_b reports a change on its first N calls
  // Zeroes the four counters through one chained assignment and then sets the threshold. It must
  // run before each optimize_body call on kFake, since the counts otherwise add up across cases.
  static void reset(uint32_t until) { prepare = round_a = round_b = final_ = 0, b_changes_until = until; }
};

// The comma expressions bump a counter and then yield a fixed change count. Row a reports no
// change and the prepare and final rows report one each time, so it is row b that decides how long
// the rounds go on.
constexpr PassRow kFake[] = {
    {Stage::Prepare, "prep", [](Body&, const PassInput&) -> uint32_t { return ++Calls::prepare, 1; }, "fake"},
    {Stage::Round, "a", [](Body&, const PassInput&) -> uint32_t { return ++Calls::round_a, 0; }, "fake"},
    {Stage::Round, "b",
     [](Body&, const PassInput&) -> uint32_t {
       // Counted before the comparison below: with b_changes_until = 1, the first call tests 1 <=
       // 1 and reports a change, the second tests 2 <= 1 and reports none.
       ++Calls::round_b;
       return static_cast<uint32_t>(Calls::round_b) <= Calls::b_changes_until ? 1 : 0;
     },
     "fake"},
    {Stage::Final, "fin", [](Body&, const PassInput&) -> uint32_t { return ++Calls::final_, 1; }, "fake"},
};

TEST(Driver, RoundsStopAtTheFirstRoundWithoutChangeAndNeverPassSix) {
  // A changing round has to be followed by a quiet one before the driver stops, so 1 gives 2 and 5
  // gives 6. From 6 on the cap ends the loop first, which is why 6 and 100 both give 6.
  struct Case {
    uint32_t changing_rounds, expected_rounds;
  } cases[] = {{0, 1}, {1, 2}, {5, 6}, {6, 6}, {100, 6}};
  for (const Case& k : cases) {
    Calls::reset(k.changing_rounds);
    Body body = trivial();
    auto stats = optimize_body(body, {}, kFake, nullptr);
    ASSERT_TRUE(stats) << stats.error();
    EXPECT_EQ(stats->rounds, k.expected_rounds) << k.changing_rounds;
    // Every pass of a round runs in every round, changed or not.
    EXPECT_EQ(Calls::round_a, static_cast<int>(k.expected_rounds));
    EXPECT_EQ(Calls::round_b, static_cast<int>(k.expected_rounds));
    // Prepare and final run once per body, outside the rounds. Both fakes report a change, yet the
    // case with 0 changing rounds still counts 1 round, so their results do not feed the loop.
    EXPECT_EQ(Calls::prepare, 1);
    EXPECT_EQ(Calls::final_, 1);
  }
}

TEST(Driver, TheRealPipelineIsOneTableInOrder) {
  std::vector<std::string> names;
  // Each row is flattened to stage plus name, so that order, stage and passes listed in two
  // stages, such as simplify_cfg and dce, are compared in one step.
  for (const PassRow& row : pipeline()) {
    names.push_back(std::string(row.stage == Stage::Prepare ? "prepare "
                                : row.stage == Stage::Round ? "round "
                                                            : "final ") +
                    std::string(row.name));
    EXPECT_FALSE(row.reason.empty());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"prepare sroa", "prepare mem2reg", "round const_fold",
                                             "round simplify_cfg", "round copy_prop", "round remove_unreachable_blocks",
                                             "round dce", "round remove_dead_drops", "final simplify_cfg",
                                             "final mem2reg", "final copy_prop", "final dce", "final version_loops"}));
}

TEST(Driver, AFoldedBranchAloneOrADeadDropAloneIsAChange) {
  // Only a branch on a constant: the first round folds it (no instruction), the next finds nothing.
  FnBuilder f("f");
  BlockId e = f.block("entry"), a = f.block("a"), b = f.block("b");
  f.term(e, branch(cb(true), a, b)).term(a, ret()).term(b, ret());
  Body body = f.take();
  auto stats = optimize_body(body, {}, pipeline(), nullptr);
  ASSERT_TRUE(stats) << stats.error();
  EXPECT_EQ(stats->rounds, 2u);

  FnBuilder g("g");
  LocalId s = g.var("s", IrType::ptr(IrType::str()));
  BlockId gb = g.block("entry");
  // Null is the one value stored in s, so the drop that follows has nothing to release.
  g.inst(gb, alloc(s, IrType::str())).inst(gb, store(s, Operand::constant(Const::null(), IrType::str())));
  g.inst(gb, drop(s)).term(gb, ret());
  Body dropping = g.take();
  auto dstats = optimize_body(dropping, {}, pipeline(), nullptr);
  ASSERT_TRUE(dstats) << dstats.error();
  // Removing the drop counts as a change in the first round, so a second round has to run to find
  // nothing left.
  EXPECT_EQ(dstats->rounds, 2u);
  EXPECT_EQ(show(dropping).find("Drop"), std::string::npos);
}

TEST(Driver, APassThatBreaksTheBodyIsNamedWithTheFunctionAndItsDump) {
  constexpr PassRow broken[] = {
      {Stage::Round, "breaker",
       [](Body& b, const PassInput&) -> uint32_t {
         // trivial() makes a single block, so 99 names no block of this body.
         b.blocks[0].terminator = jump(BlockId{99});
         return 1;
       },
       "jumps nowhere"},
  };
  Body body = trivial();
  PipelineOptions options;
  // Turns on the check that makes optimize_body return an error for the dangling jump instead of
  // stats.
  options.verify = true;
  auto stats = optimize_body(body, {}, broken, nullptr, options);
  ASSERT_FALSE(stats);
  EXPECT_NE(stats.error().find("pass `breaker`"), std::string::npos) << stats.error();
  EXPECT_NE(stats.error().find("function `f`"), std::string::npos) << stats.error();
  // This text comes from the dump of the body as the pass left it: it shows the new jump, not the
  // return that trivial() put there.
  EXPECT_NE(stats.error().find("-> Jump(BlockId(99))"), std::string::npos) << stats.error();
}

// main() { x = 2; y = inc(x) + 3; if (y > 4) print(y) } as the lowering writes it.
Module program() {
  Module m("m");
  FnBuilder g("inc", IrType::i32());
  LocalId a = g.param(IrType::i32(), "a");
  LocalId t = g.temp();
  BlockId gb = g.block("entry");
  g.binop(gb, t, IrBinOp::Add, use(a), i32(1)).term(gb, ret(use(t)));
  m.functions.push_back(g.take());

  FnBuilder f("main", IrType::i32());
  const IrType slot = IrType::ptr(IrType::i32());
  // x and y are slots reached through load and store, unlike the temps below, which gives mem2reg
  // something to promote.
  LocalId x = f.var("x", slot), y = f.var("y", slot);
  LocalId t0 = f.temp(), t1 = f.temp(), t2 = f.temp(), t3 = f.temp(), cnd = f.temp(IrType::i1()), t4 = f.temp();
  BlockId e = f.block("entry"), then_bb = f.block("if_then"), after = f.block("if_after");
  f.inst(e, alloc(x, IrType::i32())).inst(e, alloc(y, IrType::i32())).inst(e, store(x, i32(2)));
  f.inst(e, load(t0, x, IrType::i32())).inst(e, call(t1, "inc", {use(t0)}, IrType::i32()));
  f.binop(e, t2, IrBinOp::Add, use(t1), i32(3)).inst(e, store(y, use(t2)));
  f.inst(e, load(t3, y, IrType::i32())).binop(e, cnd, IrBinOp::Gt, use(t3), i32(4));
  f.term(e, branch(use(cnd), then_bb, after));
  f.inst(then_bb, load(t4, y, IrType::i32()));
  f.inst(then_bb, call(std::nullopt, "printf", {Operand::constant(Const::str("%d\n"), IrType::str()), use(t4)},
                       IrType::void_()));
  f.term(then_bb, jump(after)).term(after, ret(i32(0)));
  m.functions.push_back(f.take());
  return m;
}

TEST(Driver, AProgramFoldsThroughInliningPromotionAndPropagation) {
  Module m = program();
  ASSERT_TRUE(optimize_module(m, 2));
  ASSERT_EQ(m.functions.size(), 2u);  // the inlined function stays
  // The values trace as x = 2, inc(2) = 3, 3 + 3 = 6, and 6 > 4 holds, so the branch becomes a
  // jump and printf receives 6. Inlining adds blocks 3 and 4 after the existing ones; control runs
  // 0, 4, 3, 1, 2, and the blocks that hold just a jump are kept.
  EXPECT_EQ(show(m.functions[1]),
            "entry_0:\n"
            "  -> Jump(BlockId(4))\n"
            "if_then_1:\n"
            "  Call { dest: None, callee: \"printf\", args: [Const(Str(\"%d\\n\"), Ptr(I8)), Const(Int(6), I32)], "
            "ret_ty: Void }\n"
            "  -> Jump(BlockId(2))\n"
            "if_after_2:\n"
            "  -> Return(Some(Const(Int(0), I32)))\n"
            "inl_after_3:\n"
            "  -> Jump(BlockId(1))\n"
            "inl_entry_0_4:\n"
            "  -> Jump(BlockId(3))\n");
  EXPECT_TRUE(verify_module(m)) << verify_module(m).error();
}

TEST(Driver, LevelZeroAndEmptyModulesAreLeftAlone) {
  Module m = program();
  std::string before = dump_module(m);
  ASSERT_TRUE(optimize_module(m, 0));
  EXPECT_EQ(dump_module(m), before);
  Module empty("e");
  std::string empty_before = dump_module(empty);
  ASSERT_TRUE(optimize_module(empty, 3));
  EXPECT_EQ(dump_module(empty), empty_before);
}

TEST(Driver, EveryLevelAboveZeroGivesTheSameIr) {
  // optimize_module rewrites its argument in place, so the two levels need separate modules that
  // start out equal.
  Module a = program(), b = program();
  ASSERT_TRUE(optimize_module(a, 1));
  ASSERT_TRUE(optimize_module(b, 3));
  EXPECT_EQ(dump_module(a), dump_module(b));
}

}  // namespace
}  // namespace vevez::opt::test
