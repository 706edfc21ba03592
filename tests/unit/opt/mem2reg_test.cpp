/*
 * Runs mem2reg on small functions that keep a variable in a stack slot, and checks that loads turn
 * into the value last stored, with phis where paths meet. The tests go from one block to a branch
 * and a loop, then to slots that must stay, a stored variable that changes later, and a block no
 * path reaches. The number returned is compared with the slots that should go, and the exact IR is
 * checked through its printed form, so the order in which a test creates its locals matters.
 */
#include "opt/mem2reg.h"

#include <gtest/gtest.h>

#include "opt_test_util.h"

namespace vevez::opt::test {
namespace {

// The type of a slot's own local, a pointer to the i32 kept in it.
const IrType kSlot = IrType::ptr(IrType::i32());

TEST(Mem2Reg, OneBlockLoadsBecomeTheStoredValuesAndAnEarlyLoadIsUndef) {
  FnBuilder f("f", IrType::i32());
  LocalId s = f.var("x", kSlot), t0 = f.temp(), t1 = f.temp();
  BlockId b = f.block("entry");
  // The load into t0 comes before any store, so there is no value to give it and it has to become
  // Undef instead of picking up the later 4.
  f.inst(b, alloc(s, IrType::i32())).inst(b, load(t0, s, IrType::i32())).inst(b, store(s, i32(4)));
  f.inst(b, load(t1, s, IrType::i32())).term(b, ret(use(t1)));
  Body body = f.take();
  EXPECT_EQ(mem2reg(body), 1u);
  EXPECT_EQ(show(body),
            "entry_0:\n"
            "  Assign { dest: Local(LocalId(1)), value: Const(Undef, I32) }\n"
            "  Assign { dest: Local(LocalId(2)), value: Const(Int(4), I32) }\n"
            "  -> Return(Some(Use(Local(LocalId(2)))))\n");
  // With the allocation gone a second run finds nothing more to promote.
  EXPECT_EQ(mem2reg(body), 0u);
}

// Neither arm's value holds for the join by itself, so a phi with a new local, 3, picks 1 or 2 by
// the block control came from. The load's own local stays and is assigned from that phi, so its
// users need no change.
TEST(Mem2Reg, BothArmsOfAnIfMeetInAPhi) {
  FnBuilder f("f", IrType::i32());
  LocalId c = f.param(IrType::i1(), "c");
  LocalId s = f.var("x", kSlot), t = f.temp();
  BlockId e = f.block("entry"), a = f.block("then"), b = f.block("else"), j = f.block("join");
  f.inst(e, alloc(s, IrType::i32())).term(e, branch(use(c), a, b));
  f.inst(a, store(s, i32(1))).term(a, jump(j));
  f.inst(b, store(s, i32(2))).term(b, jump(j));
  f.inst(j, load(t, s, IrType::i32())).term(j, ret(use(t)));
  Body body = f.take();
  EXPECT_EQ(mem2reg(body), 1u);
  EXPECT_EQ(show(body),
            "entry_0:\n"
            "  -> Branch { cond: Use(Local(LocalId(0))), then_bb: BlockId(1), else_bb: BlockId(2) }\n"
            "then_1:\n"
            "  -> Jump(BlockId(3))\n"
            "else_2:\n"
            "  -> Jump(BlockId(3))\n"
            "join_3:\n"
            "  Phi { dest: Local(LocalId(3)), ty: I32, incomings: [(BlockId(1), Const(Int(1), I32)), (BlockId(2), "
            "Const(Int(2), I32))] }\n"
            "  Assign { dest: Local(LocalId(2)), value: Use(Local(LocalId(3))) }\n"
            "  -> Return(Some(Use(Local(LocalId(2)))))\n");
  EXPECT_TRUE(well_formed(body));
}

TEST(Mem2Reg, ALoopHeaderMergesTheEntryValueAndTheBackEdge) {
  FnBuilder f("f", IrType::i32());
  LocalId s = f.var("i", kSlot), t = f.temp(), u = f.temp(), cnd = f.temp(IrType::i1()), r = f.temp();
  BlockId e = f.block("entry"), h = f.block("head"), body_bb = f.block("body"), out = f.block("out");
  // The head is reached both from here with 0 and from the body with i + 1, so its phi needs a
  // value that is computed only later in the block order.
  f.inst(e, alloc(s, IrType::i32())).inst(e, store(s, i32(0))).term(e, jump(h));
  f.inst(h, load(t, s, IrType::i32()))
      .binop(h, cnd, IrBinOp::Lt, use(t), i32(10))
      .term(h, branch(use(cnd), body_bb, out));
  f.binop(body_bb, u, IrBinOp::Add, use(t), i32(1)).inst(body_bb, store(s, use(u))).term(body_bb, jump(h));
  f.inst(out, load(r, s, IrType::i32())).term(out, ret(use(r)));
  Body body = f.take();
  EXPECT_EQ(mem2reg(body), 1u);
  // u is a temporary, so the back edge can name local 2 directly without a copy made at the store.
  EXPECT_EQ(dump(body.blocks[1].insts[0]),
            "Phi { dest: Local(LocalId(5)), ty: I32, incomings: [(BlockId(0), Const(Int(0), I32)), (BlockId(2), "
            "Use(Local(LocalId(2))))] }");
  // The exit is reached only from the head, so it reads the head's phi and needs none of its own.
  EXPECT_EQ(dump(body.blocks[3].insts[0]), "Assign { dest: Local(LocalId(4)), value: Use(Local(LocalId(5))) }");
  EXPECT_TRUE(well_formed(body));
}

TEST(Mem2Reg, SlotsWhoseAddressGoesAnywhereElseStay) {
  FnBuilder f("f");
  LocalId by_call = f.var("a", kSlot), by_store = f.var("b", kSlot), by_deref = f.var("c", kSlot);
  LocalId ptr_slot = f.var("p", IrType::ptr(IrType::str())), unused = f.var("u", kSlot);
  LocalId holder = f.var("h", IrType::ptr(kSlot)), t = f.temp();
  BlockId b = f.block("entry");
  for (LocalId s : {by_call, by_store, by_deref, unused}) f.inst(b, alloc(s, IrType::i32()));
  // These two slots hold pointers. The address of p goes nowhere and h is only stored into, yet
  // neither is counted as promoted.
  f.inst(b, alloc(ptr_slot, IrType::str())).inst(b, alloc(holder, kSlot));
  f.inst(b, call(std::nullopt, "g", {use(by_call)}, IrType::void_()));
  f.inst(b, store(holder, use(by_store)));
  f.inst(b, Inst::Assign{loc(t), Operand::use(Place::deref(loc(by_deref)))});  // a read the pass cannot see
  f.term(b, ret());
  Body body = f.take();
  EXPECT_EQ(mem2reg(body), 1u);  // only the unused slot, which just loses its allocation
  // Six allocations, the call, the store and the assignment make nine instructions; losing the
  // allocation of u leaves eight.
  EXPECT_EQ(body.blocks[0].insts.size(), 8u);
  // Local 4 is u, and this text would be part of its allocation.
  EXPECT_EQ(show(body).find("LocalId(4)), ty"), std::string::npos);
}

TEST(Mem2Reg, AStoredVariableIsCopiedWhereTheStoreStood) {
  // The variable v changes after the store; the load must still see 1.
  FnBuilder f("f", IrType::i32());
  LocalId s = f.var("x", kSlot), v = f.var("v"), t = f.temp();
  BlockId b = f.block("entry");
  // If the load were simply replaced by v, it would read 2. The pass must save v at the store,
  // here in the new local 3, before v is assigned again.
  f.inst(b, alloc(s, IrType::i32())).assign(b, v, i32(1)).inst(b, store(s, use(v))).assign(b, v, i32(2));
  f.inst(b, load(t, s, IrType::i32())).term(b, ret(use(t)));
  Body body = f.take();
  EXPECT_EQ(mem2reg(body), 1u);
  EXPECT_EQ(show(body),
            "entry_0:\n"
            "  Assign { dest: Local(LocalId(1)), value: Const(Int(1), I32) }\n"
            "  Assign { dest: Local(LocalId(3)), value: Use(Local(LocalId(1))) }\n"
            "  Assign { dest: Local(LocalId(1)), value: Const(Int(2), I32) }\n"
            "  Assign { dest: Local(LocalId(2)), value: Use(Local(LocalId(3))) }\n"
            "  -> Return(Some(Use(Local(LocalId(2)))))\n");
}

TEST(Mem2Reg, ABlockNoWalkReachesStillGetsAValue) {
  FnBuilder f("f", IrType::i32());
  LocalId s = f.var("x", kSlot), t = f.temp();
  BlockId e = f.block("entry"), dead = f.block("dead");
  // The stored 3 must not leak into the dead block: no edge leads there from the entry.
  f.inst(e, alloc(s, IrType::i32())).inst(e, store(s, i32(3))).term(e, ret(i32(0)));
  f.inst(dead, load(t, s, IrType::i32())).term(dead, ret(use(t)));
  Body body = f.take();
  EXPECT_EQ(mem2reg(body), 1u);
  EXPECT_EQ(dump(body.blocks[1].insts[0]), "Assign { dest: Local(LocalId(1)), value: Const(Undef, I32) }");
}

}  // namespace
}  // namespace vevez::opt::test
