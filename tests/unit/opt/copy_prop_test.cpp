/*
 * Runs copy_prop on small hand-built bodies and compares the printed instructions, and often the
 * returned number of changes, with what is expected. The cases cover constants passed through
 * copies, long and cyclic chains, copies that must not be followed, and phis whose incoming values
 * agree. FnBuilder numbers locals and blocks from 0 in the order they are declared, parameters
 * included, so the ids in the expected text depend on the order of the declarations in each test.
 */
#include "opt/copy_prop.h"

#include <gtest/gtest.h>

#include "opt_test_util.h"

namespace vevez::opt::test {
namespace {

// The 5 reaches the add through two locals. The assignments themselves stay in the body even when
// nothing reads them any more; this pass rewrites readers only.
TEST(CopyProp, ConstantsFlowThroughCopiesIntoTheirReaders) {
  FnBuilder f("f", IrType::i64());
  LocalId t1 = f.temp(IrType::i64()), t2 = f.temp(IrType::i64()), t3 = f.temp(IrType::i64());
  BlockId b = f.block("entry");
  f.assign(b, t1, i64c(5)).assign(b, t2, use(t1)).binop(b, t3, IrBinOp::Add, use(t2), i64c(1)).term(b, ret(use(t3)));
  Body body = f.take();
  // The two changes are the source of t2 and the left operand of the add. The return keeps reading
  // t3, which is computed and not copied.
  EXPECT_EQ(copy_prop(body), 2u);
  EXPECT_EQ(show(body),
            "entry_0:\n"
            "  Assign { dest: Local(LocalId(0)), value: Const(Int(5), I64) }\n"
            "  Assign { dest: Local(LocalId(1)), value: Const(Int(5), I64) }\n"
            "  BinOp { dest: Local(LocalId(2)), op: Add, lhs: Const(Int(5), I64), rhs: Const(Int(1), I64) }\n"
            "  -> Return(Some(Use(Local(LocalId(2)))))\n");
  // A second run finds nothing, so the first one already reached a fixed point.
  EXPECT_EQ(copy_prop(body), 0u);
}

// The constant has to travel through 20 copies to reach the return, so a pass that followed only
// one link would leave a local there.
TEST(CopyProp, LongChainsResolveOverSweepsAndCyclesStop) {
  FnBuilder f("f", IrType::i32());
  BlockId b = f.block("entry");
  LocalId prev = f.temp();
  f.assign(b, prev, i32(7));
  for (int i = 0; i < 20; ++i) {
    LocalId next = f.temp();
    f.assign(b, next, use(prev));
    prev = next;
  }
  f.term(b, ret(use(prev)));
  Body body = f.take();
  EXPECT_GT(copy_prop(body), 0u);
  EXPECT_EQ(dump(body.blocks[0].terminator), "Return(Some(Const(Int(7), I32)))");

  // a copies b and b copies a: resolution is bounded.
  FnBuilder g("g", IrType::i32());
  LocalId a = g.temp(), bb = g.temp();
  BlockId e = g.block("entry");
  // Each local is defined only by the other, so following the copies never meets a constant or a
  // parameter. The test asks only that the call returns, not what the body looks like afterwards.
  g.assign(e, a, use(bb)).assign(e, bb, use(a)).term(e, ret(use(a)));
  Body cyc = g.take();
  copy_prop(cyc);
  SUCCEED();
}

// Each local gets its value in a way that looks like a copy, but only wide_const may be replaced
// in its reader.
TEST(CopyProp, OnlyScalarCopiesOfStableValuesOfTheSameTypeCount) {
  FnBuilder f("f");
  LocalId p = f.param(IrType::str(), "s");
  LocalId sp = f.temp(IrType::str());
  LocalId base = f.param(IrType::ptr(IrType::i32()), "q");
  LocalId fromf = f.temp();
  LocalId var = f.var("v");
  LocalId copy_of_var = f.temp();
  LocalId narrow = f.param(IrType::i32(), "n");
  LocalId wide = f.temp(IrType::i64());
  LocalId wide_const = f.temp(IrType::i64());
  BlockId b = f.block("entry");
  f.assign(b, sp, use(p));                                    // a pointer copy
  f.assign(b, fromf, Operand::use(Place::deref(loc(base))));  // a read through memory
  // With two writes there is no single value that a reader of the variable, or of a copy of it,
  // could be given in its place.
  f.assign(b, var, i32(1)).assign(b, var, i32(2));            // a variable written twice
  f.assign(b, copy_of_var, use(var));                         // a copy of it
  f.assign(b, wide, use(narrow));                             // a widening copy
  f.assign(b, wide_const, i32(4));                            // an i32 constant into an i64
  // The call reads every candidate, so its argument list shows which were replaced. Seven
  // assignments come before it, which makes it instruction 7.
  f.inst(b, call(std::nullopt, "g", {use(sp), use(fromf), use(var), use(copy_of_var), use(wide), use(wide_const)},
                 IrType::void_()));
  f.term(b, ret());
  Body body = f.take();
  copy_prop(body);
  // Only the constant, retyped to its destination, propagates.
  EXPECT_EQ(
      dump(body.blocks[0].insts[7]),
      "Call { dest: None, callee: \"g\", args: [Use(Local(LocalId(1))), Use(Local(LocalId(3))), "
      "Use(Local(LocalId(4))), Use(Local(LocalId(5))), Use(Local(LocalId(7))), Const(Int(4), I64)], ret_ty: Void }");
}

// The first body covers the self copy and a phi destination that is written again; the second has
// a uniform phi that can be replaced.
TEST(CopyProp, SelfCopiesGoAndUniformPhisBecomeAssignsBelowTheOtherPhis) {
  FnBuilder f("f", IrType::i32());
  LocalId a = f.param(IrType::i32(), "a");
  LocalId v = f.var("v");
  LocalId x = f.temp(), y = f.temp();
  BlockId e = f.block("entry"), l = f.block("l"), r = f.block("r"), j = f.block("join");
  f.assign(e, v, use(v)).term(e, branch(cb(true), l, r));
  f.term(l, jump(j)).term(r, jump(j));
  f.inst(j, phi(x, IrType::i32(), {{l, use(a)}, {r, use(a)}}));
  f.inst(j, phi(y, IrType::i32(), {{l, i32(1)}, {r, i32(2)}}));
  f.binop(j, x, IrBinOp::Add, use(x), use(y));  // x is written twice: not a copy any more
  f.term(j, ret(use(y)));
  Body body = f.take();
  copy_prop(body);
  // The self copy was the only instruction of the entry block, so removing it leaves the block
  // empty.
  EXPECT_TRUE(body.blocks[0].insts.empty()) << show(body);

  FnBuilder g("g", IrType::i32());
  LocalId ga = g.param(IrType::i32(), "a");
  LocalId gx = g.temp(), gy = g.temp(), gz = g.temp();
  BlockId ge = g.block("entry"), gl = g.block("l"), gr = g.block("r"), gj = g.block("join");
  g.term(ge, branch(cb(true), gl, gr)).term(gl, jump(gj)).term(gr, jump(gj));
  // Both edges bring the same parameter, so the phi is a plain copy of it. The phi of gy brings 1
  // or 2 and has to stay.
  g.inst(gj, phi(gx, IrType::i32(), {{gl, use(ga)}, {gr, use(ga)}}));
  g.inst(gj, phi(gy, IrType::i32(), {{gl, i32(1)}, {gr, i32(2)}}));
  g.binop(gj, gz, IrBinOp::Add, use(gx), use(gy)).term(gj, ret(use(gz)));
  Body gb = g.take();
  // One change turns the phi of gx into an assignment, the other makes the add read the parameter
  // directly.
  EXPECT_EQ(copy_prop(gb), 2u);
  // Phis have to lead their block, so the new assignment is placed under the phi of gy although gx
  // was declared and defined first.
  EXPECT_EQ(show(gb).substr(show(gb).find("join_3:")),
            "join_3:\n"
            "  Phi { dest: Local(LocalId(2)), ty: I32, incomings: [(BlockId(1), Const(Int(1), I32)), (BlockId(2), "
            "Const(Int(2), I32))] }\n"
            "  Assign { dest: Local(LocalId(1)), value: Use(Local(LocalId(0))) }\n"
            "  BinOp { dest: Local(LocalId(3)), op: Add, lhs: Use(Local(LocalId(0))), rhs: Use(Local(LocalId(2))) }\n"
            "  -> Return(Some(Use(Local(LocalId(3)))))\n");
  // The predecessor lists are computed before the check, so that phi incomings can be compared
  // with the real edges.
  gb.compute_preds();
  EXPECT_TRUE(well_formed(gb));
}

// The add reads a parameter and a constant and the return reads a computed value, so there is no
// copy to follow.
TEST(CopyProp, NothingToDoReturnsZero) {
  FnBuilder f("f", IrType::i32());
  LocalId a = f.param(IrType::i32(), "a");
  LocalId t = f.temp();
  BlockId b = f.block("entry");
  f.binop(b, t, IrBinOp::Add, use(a), i32(1)).term(b, ret(use(t)));
  Body body = f.take();
  EXPECT_EQ(copy_prop(body), 0u);
}

}  // namespace
}  // namespace vevez::opt::test
