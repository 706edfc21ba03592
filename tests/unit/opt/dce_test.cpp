/*
 * Runs dce on hand-built bodies and checks both the number of instructions removed and what is
 * left. One test shows which unread results may go, the other which kinds of use keep a value
 * alive.
 */
#include "opt/dce.h"

#include <gtest/gtest.h>

#include "opt_test_util.h"

namespace vevez::opt::test {
namespace {

// The cast feeds only the multiplication, so it becomes unread once the multiplication is gone;
// one sweep in program order would miss it.
TEST(Dce, UnreadPureValuesGoInSweepsAndEffectsStay) {
  FnBuilder f("f");
  LocalId p = f.param(IrType::i32(), "p");  // unread, still a parameter
  LocalId c1 = f.temp(IrType::i64()), q = f.temp(IrType::i64()), dv = f.temp(), r = f.temp();
  LocalId slot = f.temp(IrType::ptr(IrType::i32())), heap = f.temp(IrType::ptr(IrType::struct_("S")));
  LocalId ld = f.temp();
  BlockId b = f.block("entry");
  f.inst(b, Inst::Cast{loc(c1), i32(1), IrType::i64()});
  f.binop(b, q, IrBinOp::Mul, use(c1), i64c(2));
  f.binop(b, dv, IrBinOp::Div, i32(1), i32(0));  // a division is removable
  f.inst(b, call(r, "g", {}, IrType::i32()));    // a call is not
  f.inst(b, alloc(slot, IrType::i32())).inst(b, Inst::Alloc{loc(heap), IrType::struct_("S")});
  f.inst(b, load(ld, slot, IrType::i32()));
  f.term(b, ret());
  Body body = f.take();
  (void)p;
  // The four are the cast, the multiplication, the division and the load. The call and both
  // allocations stay although nothing reads their results at the end.
  EXPECT_EQ(dce(body), 4u);
  EXPECT_EQ(show(body),
            "entry_0:\n"
            "  Call { dest: Some(Local(LocalId(4))), callee: \"g\", args: [], ret_ty: I32 }\n"
            "  StackAlloc { dest: Local(LocalId(5)), ty: I32 }\n"
            "  Alloc { dest: Local(LocalId(6)), ty: Struct(\"S\") }\n"
            "  -> Return(None)\n");
}

// Here every value except dead_phi has a use that is easy to miss: idx appears only inside a
// place, and owned only in a move and a drop.
TEST(Dce, DropsIndexLocalsMovesAndLoopPhisCountAsReads) {
  FnBuilder f("f");
  LocalId owned = f.temp(IrType::str()), idx = f.temp(IrType::i64()), arr = f.param(IrType::ptr(IrType::i32()), "a");
  LocalId moved_into = f.var("m", IrType::str()), v = f.temp(), i = f.temp(), next = f.temp(), dead_phi = f.temp();
  BlockId e = f.block("entry"), loop = f.block("loop");
  f.assign(e, owned, Operand::constant(Const::null(), IrType::str()));
  f.assign(e, idx, i64c(0));
  f.assign(e, moved_into, Operand::constant(Const::null(), IrType::str()));
  f.inst(e, Inst::Load{loc(v), Place::index_of(loc(arr), idx), IrType::i32()});
  f.inst(e, Inst::Store{Place::deref(loc(arr)), use(v)});
  f.inst(e, Inst::Move{loc(moved_into), loc(owned)});
  f.inst(e, drop(owned));
  f.term(e, jump(loop));
  // i and next keep each other alive around the loop: the add reads i, and the back edge of this
  // phi reads next.
  f.inst(loop, phi(i, IrType::i32(), {{e, i32(0)}, {loop, use(next)}}));
  f.inst(loop, phi(dead_phi, IrType::i32(), {{e, i32(0)}, {loop, i32(1)}}));
  f.binop(loop, next, IrBinOp::Add, use(i), i32(1));
  f.term(loop, jump(loop));
  Body body = f.take();
  EXPECT_EQ(dce(body), 1u);  // only the unread phi
  // All seven entry instructions stay: three assignments, the load, the store, the move and the
  // drop.
  EXPECT_EQ(body.blocks[0].insts.size(), 7u);
  EXPECT_EQ(body.blocks[1].insts.size(), 2u);
}

}  // namespace
}  // namespace vevez::opt::test
