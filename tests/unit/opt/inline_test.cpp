/*
 * Tests the inliner in two parts: is_inline_candidate, which judges a callee by its body and
 * signature, and inline_functions, which replaces calls throughout a module and returns how many
 * it replaced. The transformation tests put the callee first in the module and the caller after
 * it, then compare the caller's printed blocks. New blocks and locals are numbered after the
 * caller's own, so the expected ids also record the order in which calls are expanded. Several
 * tests recompute predecessors and check that the result is well formed.
 */
#include "opt/inline.h"

#include <gtest/gtest.h>

#include "opt_test_util.h"

namespace vevez::opt::test {
namespace {

// inc(a) = a + 1
Body inc() {
  // Local 0 is the parameter and local 1 the sum; a copy in a caller shifts both by the number of
  // locals the caller already has.
  FnBuilder f("inc", IrType::i32());
  LocalId a = f.param(IrType::i32(), "a");
  LocalId t = f.temp();
  BlockId b = f.block("entry");
  f.binop(b, t, IrBinOp::Add, use(a), i32(1)).term(b, ret(use(t)));
  return f.take();
}

// A body of `blocks` blocks holding `insts` instructions in all.
Body sized(size_t blocks, size_t insts) {
  // The nops all go into the first block and the blocks form a chain of jumps. The assignment
  // before the return adds one more instruction, so sized(6, 23) holds 24. `blocks` must be at
  // least 1, as the first and last ids are used.
  FnBuilder f("g", IrType::i32());
  LocalId t = f.temp();
  std::vector<BlockId> ids;
  for (size_t i = 0; i < blocks; ++i) ids.push_back(f.block("b"));
  for (size_t i = 0; i < insts; ++i) f.inst(ids[0], Inst::Nop{});
  for (size_t i = 0; i + 1 < blocks; ++i) f.term(ids[i], jump(ids[i + 1]));
  f.assign(ids.back(), t, i32(0));
  f.term(ids.back(), ret(use(t)));
  return f.take();
}

// The size limits are tested from both sides: 6 blocks pass and 7 do not, 24 instructions pass and
// 25 do not.
TEST(Inliner, CandidateTest) {
  EXPECT_TRUE(is_inline_candidate(inc()));
  Body main_fn = inc();
  main_fn.name = "main";
  EXPECT_FALSE(is_inline_candidate(main_fn));
  Body async_fn = inc();
  async_fn.is_async = true;
  EXPECT_FALSE(is_inline_candidate(async_fn));
  EXPECT_TRUE(is_inline_candidate(sized(6, 23)));  // 24 with the final assignment
  EXPECT_FALSE(is_inline_candidate(sized(7, 1)));
  EXPECT_FALSE(is_inline_candidate(sized(1, 24)));  // 25

  // Wraps one instruction in a single-block function, so a refusal comes from that instruction or
  // from the parameter or return type. The parameter is local 0 and the pointer temp local 1.
  auto with = [](Inst inst, IrType param = IrType::i32(), IrType ret_ty = IrType::i32()) {
    FnBuilder f("g", ret_ty);
    f.param(std::move(param), "a");
    LocalId d = f.temp(IrType::ptr(IrType::i32()));
    (void)d;
    BlockId b = f.block("entry");
    f.inst(b, std::move(inst)).term(b, ret_ty.is(IrTypeKind::Void) ? ret() : ret(i32(0)));
    return f.take();
  };
  // Names the pointer temp that `with` declares, as the instruction is built before the body
  // exists.
  LocalId d{1};
  EXPECT_FALSE(is_inline_candidate(with(call(std::nullopt, "g", {}, IrType::void_()))));
  EXPECT_FALSE(is_inline_candidate(with(Inst::Gep{loc(d), loc(d), i32(0), IrType::i32()})));
  EXPECT_FALSE(is_inline_candidate(with(Inst::Alloc{loc(d), IrType::i32()})));
  EXPECT_FALSE(is_inline_candidate(with(Inst::Move{loc(d), loc(d)})));
  EXPECT_FALSE(is_inline_candidate(with(drop(d))));
  EXPECT_FALSE(is_inline_candidate(with(alloc(d, IrType::str()))));
  // This and the next three lines form pairs: a store or a stack slot of string type is refused,
  // while the same instruction on an i32 is accepted.
  EXPECT_FALSE(is_inline_candidate(with(store(d, Operand::constant(Const::null(), IrType::str())))));
  EXPECT_TRUE(is_inline_candidate(with(store(d, use(LocalId{0})))));
  EXPECT_TRUE(is_inline_candidate(with(alloc(d, IrType::i32()))));
  // The body is only a nop here and in the next line, so the string in the signature alone causes
  // the refusal.
  EXPECT_FALSE(is_inline_candidate(with(Inst::Nop{}, IrType::str())));
  EXPECT_FALSE(is_inline_candidate(with(Inst::Nop{}, IrType::i32(), IrType::str())));
}

TEST(Inliner, ACallBecomesBindingsAJumpIntoTheCopyAndTheRestInTheAfterBlock) {
  Module m("m");
  m.functions.push_back(inc());
  FnBuilder f("main", IrType::i32());
  LocalId r = f.temp(), s = f.temp();
  BlockId b = f.block("entry");
  f.inst(b, call(r, "inc", {i32(41)}, IrType::i32())).binop(b, s, IrBinOp::Mul, use(r), i32(2)).term(b, ret(use(s)));
  m.functions.push_back(f.take());
  EXPECT_EQ(inline_functions(m), 1u);
  const Body& main_fn = m.functions[1];
  // The caller owns locals 0 and 1, so the callee's become 2 and 3. The after-block takes id 1
  // before the copied block takes 2. With a single return no phi is needed: the returned value is
  // assigned to r directly.
  EXPECT_EQ(show(main_fn),
            "entry_0:\n"
            "  Assign { dest: Local(LocalId(2)), value: Const(Int(41), I32) }\n"
            "  -> Jump(BlockId(2))\n"
            "inl_after_1:\n"
            "  BinOp { dest: Local(LocalId(1)), op: Mul, lhs: Use(Local(LocalId(0))), rhs: Const(Int(2), I32) }\n"
            "  -> Return(Some(Use(Local(LocalId(1)))))\n"
            "inl_entry_0_2:\n"
            "  BinOp { dest: Local(LocalId(3)), op: Add, lhs: Use(Local(LocalId(2))), rhs: Const(Int(1), I32) }\n"
            "  Assign { dest: Local(LocalId(0)), value: Use(Local(LocalId(3))) }\n"
            "  -> Jump(BlockId(1))\n");
  EXPECT_EQ(show(m.functions[0]), show(inc()));  // the callee stays as it was
  Body copy = main_fn;
  copy.compute_preds();
  EXPECT_TRUE(well_formed(copy));
}

// Expanding the last call first leaves the earlier one in its place in the entry block. The second
// call takes blocks 1 and 2 and locals 2 and 3; the first then takes blocks 3 and 4 and locals 4
// and 5, and its after-block holds the argument binding of the second.
TEST(Inliner, TwoCallsInOneBlockAreInlinedLastFirst) {
  Module m("m");
  m.functions.push_back(inc());
  FnBuilder f("main", IrType::i32());
  LocalId r1 = f.temp(), r2 = f.temp();
  BlockId b = f.block("entry");
  f.inst(b, call(r1, "inc", {i32(1)}, IrType::i32())).inst(b, call(r2, "inc", {use(r1)}, IrType::i32()));
  f.term(b, ret(use(r2)));
  m.functions.push_back(f.take());
  EXPECT_EQ(inline_functions(m), 2u);
  EXPECT_EQ(show(m.functions[1]),
            "entry_0:\n"
            "  Assign { dest: Local(LocalId(4)), value: Const(Int(1), I32) }\n"
            "  -> Jump(BlockId(4))\n"
            "inl_after_1:\n"
            "  -> Return(Some(Use(Local(LocalId(1)))))\n"
            "inl_entry_0_2:\n"
            "  BinOp { dest: Local(LocalId(3)), op: Add, lhs: Use(Local(LocalId(2))), rhs: Const(Int(1), I32) }\n"
            "  Assign { dest: Local(LocalId(1)), value: Use(Local(LocalId(3))) }\n"
            "  -> Jump(BlockId(1))\n"
            "inl_after_3:\n"
            "  Assign { dest: Local(LocalId(2)), value: Use(Local(LocalId(0))) }\n"
            "  -> Jump(BlockId(2))\n"
            "inl_entry_0_4:\n"
            "  BinOp { dest: Local(LocalId(5)), op: Add, lhs: Use(Local(LocalId(4))), rhs: Const(Int(1), I32) }\n"
            "  Assign { dest: Local(LocalId(0)), value: Use(Local(LocalId(5))) }\n"
            "  -> Jump(BlockId(3))\n");
}

TEST(Inliner, SeveralReturnsMeetInAPhiAndVoidOrUnusedResultsNeedNoDest) {
  // pick(a, b): two value returns, one of them through a phi.
  FnBuilder g("pick", IrType::i32());
  LocalId a = g.param(IrType::i32(), "a"), b = g.param(IrType::i32(), "b");
  LocalId c = g.temp(IrType::i1()), p = g.temp();
  BlockId e = g.block("entry"), l = g.block("l"), r = g.block("r"), j = g.block("j");
  g.binop(e, c, IrBinOp::Gt, use(a), use(b)).term(e, branch(use(c), l, r));
  // The edge to r gives that block two predecessors, while j has only this one, so its phi has a
  // single incoming value.
  g.term(l, branch(use(c), j, r));
  g.term(r, ret(use(b)));
  g.inst(j, phi(p, IrType::i32(), {{l, use(a)}})).term(j, ret(use(p)));
  Body pick = g.take();

  FnBuilder v("noop");
  BlockId vb = v.block("entry");
  v.term(vb, ret());

  Module m("m");
  m.functions.push_back(pick);
  m.functions.push_back(v.take());
  FnBuilder f("main", IrType::i32());
  LocalId res = f.temp();
  BlockId b0 = f.block("entry");
  f.inst(b0, call(res, "pick", {i32(1), i32(2)}, IrType::i32()));
  f.inst(b0, call(std::nullopt, "noop", {}, IrType::void_()));
  f.inst(b0, call(std::nullopt, "pick", {i32(3), i32(4)}, IrType::i32()));  // result unused
  f.inst(b0, call(std::nullopt, "pick", {i32(3)}, IrType::i32()));          // wrong arity: stays
  f.term(b0, ret(use(res)));
  m.functions.push_back(f.take());
  // The three are both two-argument calls of pick and the call of noop. Going backwards they take
  // blocks 1 to 5, then 6 and 7, then 8 to 12.
  EXPECT_EQ(inline_functions(m), 3u);
  const Body& main_fn = m.functions[2];
  std::string text = show(main_fn);
  // The last inlinable call goes first: its after-block (id 1) opens with the phi of
  // the two value returns into a fresh result local (5), which nothing reads.
  EXPECT_NE(text.find("inl_after_1:\n  Phi { dest: Local(LocalId(5)), ty: I32, incomings: [(BlockId(4), "
                      "Use(Local(LocalId(2)))), (BlockId(5), Use(Local(LocalId(4))))] }\n"),
            std::string::npos)
      << text;
  // The first call's returns meet in its own result local.
  EXPECT_NE(text.find("inl_after_8:\n  Phi { dest: Local(LocalId(0)), ty: I32, incomings: [(BlockId(11), "
                      "Use(Local(LocalId(7)))), (BlockId(12), Use(Local(LocalId(9))))] }\n"),
            std::string::npos)
      << text;
  // A phi inside the callee names the copied blocks.
  EXPECT_NE(text.find("inl_j_3_12:\n  Phi { dest: Local(LocalId(9)), ty: I32, incomings: [(BlockId(10), "
                      "Use(Local(LocalId(6))))] }\n"),
            std::string::npos)
      << text;
  // The void callee's return is a plain jump to its after-block.
  EXPECT_NE(text.find("inl_entry_0_7:\n  -> Jump(BlockId(6))\n"), std::string::npos) << text;
  // One local of the caller, five for the unused call (pick's four and the fresh result) and four
  // for the first call, which has its own result local.
  EXPECT_EQ(main_fn.locals.size(), 10u) << text;
  EXPECT_NE(text.find("Call { dest: None, callee: \"pick\", args: [Const(Int(3), I32)], ret_ty: I32 }"),
            std::string::npos);
  EXPECT_EQ(text.find("callee: \"noop\""), std::string::npos);
  // compute_preds changes the body, and main_fn is a const reference.
  Body copy = main_fn;
  copy.compute_preds();
  EXPECT_TRUE(well_formed(copy));
}

// The call splits block a, and its jump to the join moves into the after-block, number 3. The phi
// must then name 3 instead of 1, or it would list a block that is no longer a predecessor.
TEST(Inliner, PhisAfterTheCallNameTheBlockTheEdgeNowLeavesFrom) {
  Module m("m");
  m.functions.push_back(inc());
  FnBuilder f("main", IrType::i32());
  LocalId r = f.temp(), x = f.temp();
  BlockId e = f.block("entry"), a = f.block("a"), j = f.block("join");
  f.term(e, branch(cb(true), a, j));
  f.inst(a, call(r, "inc", {i32(1)}, IrType::i32())).term(a, jump(j));
  f.inst(j, phi(x, IrType::i32(), {{e, i32(0)}, {a, use(r)}})).term(j, ret(use(x)));
  m.functions.push_back(f.take());
  EXPECT_EQ(inline_functions(m), 1u);
  Body& main_fn = m.functions[1];
  EXPECT_EQ(dump(main_fn.blocks[2].insts[0]),
            "Phi { dest: Local(LocalId(1)), ty: I32, incomings: [(BlockId(0), Const(Int(0), I32)), (BlockId(3), "
            "Use(Local(LocalId(0))))] }");
  main_fn.compute_preds();
  EXPECT_TRUE(well_formed(main_fn));
}

// The destination is a place behind a pointer and not a plain local, so the call is left alone and
// the caller keeps its single block.
TEST(Inliner, AResultWrittenIntoMemoryStaysACall) {
  Module m("m");
  m.functions.push_back(inc());
  FnBuilder f("main");
  LocalId p = f.param(IrType::ptr(IrType::i32()), "p");
  BlockId b = f.block("entry");
  f.inst(b, Inst::Call{Place::deref(loc(p)), "inc", {i32(1)}, IrType::i32()}).term(b, ret());
  m.functions.push_back(f.take());
  EXPECT_EQ(inline_functions(m), 0u);
  EXPECT_EQ(m.functions[1].blocks.size(), 1u);
}

// The call sits in a loop. If the copied StackAlloc stayed there, it would run again on each pass,
// so it has to move to the entry block, which runs once.
TEST(Inliner, CopiedSlotsGoToTheCallersEntryBlock) {
  FnBuilder g("slot", IrType::i32());
  LocalId a = g.param(IrType::i32(), "a");
  LocalId s = g.var("x", IrType::ptr(IrType::i32())), t = g.temp();
  BlockId gb = g.block("entry");
  g.inst(gb, alloc(s, IrType::i32())).inst(gb, store(s, use(a))).inst(gb, load(t, s, IrType::i32()));
  g.term(gb, ret(use(t)));
  Module m("m");
  m.functions.push_back(g.take());
  FnBuilder f("main", IrType::i32());
  LocalId r = f.temp();
  BlockId e = f.block("entry"), loop = f.block("loop");
  f.term(e, jump(loop));
  f.inst(loop, call(r, "slot", {i32(1)}, IrType::i32())).term(loop, branch(use(r), loop, loop));
  m.functions.push_back(f.take());
  EXPECT_EQ(inline_functions(m), 1u);
  // The caller has one local, so the callee's parameter becomes 1 and its slot 2.
  EXPECT_EQ(dump(m.functions[1].blocks[0].insts[0]), "StackAlloc { dest: Local(LocalId(2)), ty: I32 }");
}

}  // namespace
}  // namespace vevez::opt::test
