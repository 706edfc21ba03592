#include "opt/simplify_cfg.h"

#include <gtest/gtest.h>

#include "opt/const_fold.h"
#include "opt_test_util.h"

namespace vevez::opt::test {
namespace {

// entry branches on a constant to a or b; both jump to join, whose phi merges them.
struct Diamond {
  Body body;
  BlockId entry, a, b, join;
  LocalId x;
};
Diamond diamond(bool cond) {
  FnBuilder f("f", IrType::i32());
  LocalId x = f.temp();
  BlockId e = f.block("entry"), a = f.block("a"), b = f.block("b"), j = f.block("join");
  f.term(e, branch(cb(cond), a, b)).term(a, jump(j)).term(b, jump(j));
  f.inst(j, phi(x, IrType::i32(), {{a, i32(1)}, {b, i32(2)}})).term(j, ret(use(x)));
  return {f.take(), e, a, b, j, x};
}

TEST(SimplifyCfg, FoldedBranchLosesItsPhiIncomingsAndUnreachableArmEmpties) {
  Diamond d = diamond(true);
  const_fold(d.body);
  // b still jumps to join until it is found unreachable.
  EXPECT_FALSE(simplify_cfg(d.body));
  EXPECT_EQ(dump(d.body.blocks[3].insts[0]),
            "Phi { dest: Local(LocalId(0)), ty: I32, incomings: [(BlockId(1), Const(Int(1), I32)), (BlockId(2), "
            "Const(Int(2), I32))] }");
  // Emptying b takes the incoming that named it along: its value is gone.
  EXPECT_EQ(remove_unreachable_blocks(d.body), 1u);
  EXPECT_EQ(dump(d.body.blocks[3].insts[0]),
            "Phi { dest: Local(LocalId(0)), ty: I32, incomings: [(BlockId(1), Const(Int(1), I32))] }");
  EXPECT_TRUE(d.body.blocks[2].terminator.is_open());
  EXPECT_EQ(remove_unreachable_blocks(d.body), 0u);
  EXPECT_FALSE(simplify_cfg(d.body));
  EXPECT_TRUE(well_formed(d.body));
}

TEST(SimplifyCfg, PhiThatLosesEveryIncomingAssignsUndef) {
  FnBuilder f("f", IrType::i32());
  LocalId x = f.temp();
  BlockId e = f.block("entry"), dead = f.block("dead"), j = f.block("join");
  f.term(e, jump(j)).term(dead, ret());
  f.inst(j, phi(x, IrType::i32(), {{dead, i32(1)}})).term(j, ret(use(x)));
  Body body = f.take();
  EXPECT_TRUE(simplify_cfg(body));
  EXPECT_EQ(dump(body.blocks[2].insts[0]), "Assign { dest: Local(LocalId(0)), value: Const(Undef, I32) }");
}

TEST(SimplifyCfg, MatchingPhisAreLeftAlone) {
  Diamond d = diamond(true);
  std::string before = show(d.body);
  EXPECT_FALSE(simplify_cfg(d.body));
  EXPECT_EQ(show(d.body), before);
}

TEST(RemoveUnreachableBlocks, EmptiesAnUnreachableLoopOnceAndKeepsTheEntry) {
  FnBuilder f("f");
  LocalId t = f.temp();
  // entry loops on itself (it has a predecessor) and leaves to out; loop/body are never reached.
  BlockId e = f.block("entry"), out = f.block("out"), head = f.block("loop"), body_bb = f.block("body"),
          fresh = f.block("fresh");
  (void)fresh;  // never filled by the lowering: empty and open
  f.term(e, branch(use(t), e, out)).term(out, ret());
  f.binop(head, t, IrBinOp::Add, i32(1), i32(2)).term(head, jump(body_bb));
  f.term(body_bb, jump(head));
  Body body = f.take();
  EXPECT_EQ(remove_unreachable_blocks(body), 2u);
  EXPECT_EQ(show(body),
            "entry_0:\n"
            "  -> Branch { cond: Use(Local(LocalId(0))), then_bb: BlockId(0), else_bb: BlockId(1) }\n"
            "out_1:\n"
            "  -> Return(None)\n"
            "loop_2:\n"
            "  -> Unreachable\n"
            "body_3:\n"
            "  -> Unreachable\n"
            "fresh_4:\n"
            "  -> Unreachable\n");
  EXPECT_EQ(remove_unreachable_blocks(body), 0u);
}

}  // namespace
}  // namespace vevez::opt::test
