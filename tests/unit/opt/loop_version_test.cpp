/*
 * Checks version_loops on hand-built loops: the pass should put a run-time guard in front of a
 * loop and add a copy without the bounds checks that the guard can prove. Two builders turn a
 * small set of switches into a Body, one summing the elements of an array and one working on
 * struct elements, and a test names just the switches that differ from the plain loop. The tests
 * run the pass on that Body, compare the number of loops copied, verify the result, and then
 * search the printed IR or the blocks labelled _nochk for what the guard and the copy do.
 */
#include "opt/loop_version.h"

#include <gtest/gtest.h>

#include "opt_test_util.h"

namespace vevez::opt::test {
namespace {

// What differs from the plain loop `for (i = 0; i < n; i++) s += a[i + off]`.
struct Shape {
  // Added to the counter to form the index. With 1 the trips 0 to n - 1 read a[1] to a[n], so an
  // array of length n is one too short and its guard has to choose the checked loop.
  Int128 offset = 1;
  IrBinOp compare = IrBinOp::Lt;
  // The guard takes n - 1 as the last counter value, which fits a step of 1. With a step of 2 and
  // n = 4 the counter runs 0, 2 and never reaches 3.
  Int128 step = 1;
  bool mul_index = false;         // a[i * 2]: no proof
  bool push_in_body = false;      // a call that could grow the array
  bool math_call = false;         // sqrt(v) of each element, a C function
  bool store_unchecked = false;   // a store through a pointer nobody checked
  bool reassign_slot = false;     // the array's slot written in the loop
  bool array_in_slot = false;     // the array read from a stack slot each time
  bool long_bound = false;        // an int counter against a long bound, as `i < a.len()`
  bool row_index = false;         // a[n * n + i + off]: a part the same on every trip
  bool row_uses_counter = false;  // a[n * i + i + off]: no proof
  bool inout_array = false;       // the array read through an `inout` parameter each time
  bool inout_reassigned = false;  // ... and the caller's variable given a new array in the loop
};

// The loop as the lowering and promotion leave it, with the bounds check of
// one element read.
Body counted_loop(const Shape& k) {
  FnBuilder f("f", IrType::f64());
  LocalId a = f.param(IrType::ptr(IrType::f64()), "a");
  // A long bound can lie beyond what the int counter is able to hold, so the counter could wrap
  // before the compare ever fails. An int bound with Lt cannot cause that.
  LocalId n = f.param(k.long_bound ? IrType::i64() : IrType::i32(), "n");
  IrType f64s = IrType::ptr(IrType::f64());
  std::optional<LocalId> var;
  // Comes third, so it is params.at(2) in the finished body and the ids of all temporaries move up
  // by one.
  if (k.inout_array) var = f.param(IrType::ptr(f64s), "var");
  LocalId slot = f.temp(IrType::ptr(IrType::ptr(IrType::f64())));
  // These temporaries are made whether the shape uses them or not, so that shapes with the same
  // parameters give them the same ids. In the plain loop they end at 18, and the first id the pass
  // hands out is 19.
  LocalId iv = f.temp(), s = f.temp(IrType::f64()), c = f.temp(IrType::i1()), arr = f.temp(IrType::ptr(IrType::f64()));
  LocalId i32x = f.temp(), idx = f.temp(IrType::i64()), h = f.temp(IrType::ptr(IrType::i64()));
  LocalId len = f.temp(IrType::i64()), iu = f.temp(IrType::u64()), nu = f.temp(IrType::u64()),
          ok = f.temp(IrType::i1());
  LocalId p = f.temp(IrType::ptr(IrType::f64())), v = f.temp(IrType::f64()), s2 = f.temp(IrType::f64());
  LocalId next = f.temp(), grown = f.temp(IrType::ptr(IrType::f64()));
  BlockId entry = f.block("entry"), cond = f.block("for_cond"), body = f.block("for_body");
  BlockId fail = f.block("bounds_fail"), pass = f.block("bounds_ok"), step = f.block("for_step");
  BlockId after = f.block("for_after");
  // The slot is filled in every shape, but only array_in_slot reads it back in the loop.
  f.inst(entry, alloc(slot, IrType::ptr(IrType::f64()))).inst(entry, store(slot, use(a))).term(entry, jump(cond));
  // The incoming values next and s2 are defined further down; a phi takes its value along the edge
  // from its predecessor, so they need to be ready only at the end of for_step.
  f.inst(cond, phi(iv, IrType::i32(), {{entry, i32(0)}, {step, use(next)}}));
  f.inst(cond, phi(s, IrType::f64(), {{entry, cf(IrType::f64(), 0)}, {step, use(s2)}}));
  f.binop(cond, c, k.compare, use(iv), use(n)).term(cond, branch(use(c), body, after));
  if (k.array_in_slot) f.inst(body, load(arr, slot, IrType::ptr(IrType::f64())));
  if (var) f.inst(body, load(arr, *var, f64s));
  // The check and the element read must use the same base, or the length tested would belong to
  // another pointer than the one read.
  LocalId base = k.array_in_slot || var ? arr : a;
  // The multiplied form ignores offset: the index is i * 2 and no longer the counter plus a fixed
  // part.
  f.binop(body, i32x, k.mul_index ? IrBinOp::Mul : IrBinOp::Add, use(iv), k.mul_index ? i32(2) : i32(int(k.offset)));
  LocalId index = i32x;
  if (k.row_index || k.row_uses_counter) {
    LocalId row = f.temp(), at = f.temp();
    // n * n has one value for the whole loop, so it can be worked out ahead of it. n * i changes
    // with the counter and cannot be treated as a fixed part.
    f.binop(body, row, IrBinOp::Mul, use(n), use(k.row_uses_counter ? iv : n));
    f.binop(body, at, IrBinOp::Add, use(row), use(i32x));
    index = at;
  }
  f.inst(body, Inst::Cast{loc(idx), use(index), IrType::i64()});
  // The length is an i64 stored just before the first element, hence index -1 with an i64 element
  // type.
  f.inst(body, Inst::Gep{loc(h), loc(base), i64c(-1), IrType::i64()});
  f.inst(body, load(len, h, IrType::i64()));
  f.inst(body, Inst::Cast{loc(iu), use(idx), IrType::u64()});
  f.inst(body, Inst::Cast{loc(nu), use(len), IrType::u64()});
  // Comparing as unsigned covers both ends with one test: an index of -1 becomes 2^64 - 1, which
  // is not below any length an array can have.
  f.binop(body, ok, IrBinOp::Lt, use(iu), use(nu)).term(body, branch(use(ok), pass, fail));
  f.inst(fail, call(std::nullopt, "__vesk_bounds_fail",
                    {use(idx), use(len), Operand::constant(Const::str("f"), IrType::str())}, IrType::void_()));
  // The failure block continues to the pass block, which therefore has two predecessors in the
  // checked loop. Nothing defined in the failure block is used later, so no phi is needed there.
  f.term(fail, jump(pass));
  f.inst(pass, Inst::Gep{loc(p), loc(base), use(idx), IrType::f64()});
  f.inst(pass, load(v, p, IrType::f64()));
  f.binop(pass, s2, IrBinOp::Add, use(s), use(v));
  // The result goes to a fresh temporary that nobody reads; what matters to the pass is that a
  // call stands in the loop.
  if (k.math_call) f.inst(pass, call(f.temp(IrType::f64()), "sqrt", {use(v)}, IrType::f64()));
  // The returned pointer is not fed back into the loop. The call alone has to stop the copy, since
  // it may change the length or move the elements.
  if (k.push_in_body)
    f.inst(pass, call(grown, "__vesk_array_push_f64", {use(base), use(v)}, IrType::ptr(IrType::f64())));
  // h points at the length word, so this store changes the very value that a guard would have read
  // once before the loop.
  if (k.store_unchecked) f.inst(pass, Inst::Store{Place::of(h), i64c(0)});
  // Stores the same pointer that is already there. The loop must be refused because of the store
  // itself, not because the value is seen to differ.
  if (k.reassign_slot) f.inst(pass, store(slot, use(a)));
  if (k.inout_reassigned) f.inst(pass, store(*var, use(a)));
  f.term(pass, jump(step));
  // With a long bound this add still works on an int, which is why its result needs a guard of its
  // own in that shape.
  f.binop(step, next, IrBinOp::Add, use(iv), i32(int(k.step))).term(step, jump(cond));
  f.term(after, ret(use(s)));
  return f.take();
}

// The full dump pins the control flow. The entry jumps to loop_guard_13; a null array or a failed
// test goes through loop_checked_12 to the old loop at block 1, and only success enters the copy
// at block 7. Both loops leave to for_after_6, where local 4, the old sum, is now a phi of the two
// sums, so the return still reads the same local.
TEST(LoopVersion, ACountedLoopGetsAGuardAndACopyWithoutItsCheck) {
  Body body = counted_loop({});
  ASSERT_EQ(version_loops(body), 1u);
  ASSERT_TRUE(well_formed(body));
  // The guard computes in I128 so that its own sums cannot wrap. Local 47 is the first counter
  // value, 0, and local 49 the last, n - 1. With the offset added, the ends must fit an int (51
  // and 53), be at least 0 (59) and stay below the length (61). For n = 5 the last index is 4 + 1
  // = 5, so a length of 6 enters the copy and a length of 5 does not. The null test has a block of
  // its own, because the length may be loaded only from an array that exists.
  EXPECT_EQ(
      show(body),
      "entry_0:\n"
      "  StackAlloc { dest: Local(LocalId(2)), ty: Ptr(F64) }\n"
      "  Store { dest_ptr: Local(LocalId(2)), value: Use(Local(LocalId(0))) }\n"
      "  -> Jump(BlockId(13))\n"
      "for_cond_1:\n"
      "  Phi { dest: Local(LocalId(19)), ty: I32, incomings: [(BlockId(12), Const(Int(0), I32)), (BlockId(5), "
      "Use(Local(LocalId(45))))] }\n"
      "  Phi { dest: Local(LocalId(21)), ty: F64, incomings: [(BlockId(12), Const(Float(0.0), F64)), (BlockId(5), "
      "Use(Local(LocalId(43))))] }\n"
      "  BinOp { dest: Local(LocalId(23)), op: Lt, lhs: Use(Local(LocalId(19))), rhs: Use(Local(LocalId(1))) }\n"
      "  -> Branch { cond: Use(Local(LocalId(23))), then_bb: BlockId(2), else_bb: BlockId(6) }\n"
      "for_body_2:\n"
      "  BinOp { dest: Local(LocalId(25)), op: Add, lhs: Use(Local(LocalId(19))), rhs: Const(Int(1), I32) }\n"
      "  Cast { dest: Local(LocalId(27)), value: Use(Local(LocalId(25))), ty: I64 }\n"
      "  Gep { dest: Local(LocalId(29)), base: Local(LocalId(0)), index: Const(Int(-1), I64), elem_ty: I64 }\n"
      "  Load { dest: Local(LocalId(31)), src_ptr: Local(LocalId(29)), ty: I64 }\n"
      "  Cast { dest: Local(LocalId(33)), value: Use(Local(LocalId(27))), ty: U64 }\n"
      "  Cast { dest: Local(LocalId(35)), value: Use(Local(LocalId(31))), ty: U64 }\n"
      "  BinOp { dest: Local(LocalId(37)), op: Lt, lhs: Use(Local(LocalId(33))), rhs: Use(Local(LocalId(35))) }\n"
      "  -> Branch { cond: Use(Local(LocalId(37))), then_bb: BlockId(4), else_bb: BlockId(3) }\n"
      "bounds_fail_3:\n"
      "  Call { dest: None, callee: \"__vesk_bounds_fail\", args: [Use(Local(LocalId(27))), Use(Local(LocalId(31))), "
      "Const(Str(\"f\"), Ptr(I8))], ret_ty: Void }\n"
      "  -> Jump(BlockId(4))\n"
      "bounds_ok_4:\n"
      "  Gep { dest: Local(LocalId(39)), base: Local(LocalId(0)), index: Use(Local(LocalId(27))), elem_ty: F64 }\n"
      "  Load { dest: Local(LocalId(41)), src_ptr: Local(LocalId(39)), ty: F64 }\n"
      "  BinOp { dest: Local(LocalId(43)), op: Add, lhs: Use(Local(LocalId(21))), rhs: Use(Local(LocalId(41))) }\n"
      "  -> Jump(BlockId(5))\n"
      "for_step_5:\n"
      "  BinOp { dest: Local(LocalId(45)), op: Add, lhs: Use(Local(LocalId(19))), rhs: Const(Int(1), I32) }\n"
      "  -> Jump(BlockId(1))\n"
      "for_after_6:\n"
      "  Phi { dest: Local(LocalId(4)), ty: F64, incomings: [(BlockId(1), Use(Local(LocalId(21)))), (BlockId(7), "
      "Use(Local(LocalId(22))))] }\n"
      "  -> Return(Some(Use(Local(LocalId(4)))))\n"
      "for_cond_nochk_7:\n"
      "  Phi { dest: Local(LocalId(20)), ty: I32, incomings: [(BlockId(14), Const(Int(0), I32)), (BlockId(11), "
      "Use(Local(LocalId(46))))] }\n"
      "  Phi { dest: Local(LocalId(22)), ty: F64, incomings: [(BlockId(14), Const(Float(0.0), F64)), (BlockId(11), "
      "Use(Local(LocalId(44))))] }\n"
      "  BinOp { dest: Local(LocalId(24)), op: Lt, lhs: Use(Local(LocalId(20))), rhs: Use(Local(LocalId(1))) }\n"
      "  -> Branch { cond: Use(Local(LocalId(24))), then_bb: BlockId(8), else_bb: BlockId(6) }\n"
      "for_body_nochk_8:\n"
      "  BinOp { dest: Local(LocalId(26)), op: Add, lhs: Use(Local(LocalId(20))), rhs: Const(Int(1), I32) }\n"
      "  Cast { dest: Local(LocalId(28)), value: Use(Local(LocalId(26))), ty: I64 }\n"
      "  -> Jump(BlockId(10))\n"
      "bounds_fail_nochk_9:\n"
      "  -> Unreachable\n"
      "bounds_ok_nochk_10:\n"
      "  Gep { dest: Local(LocalId(40)), base: Local(LocalId(0)), index: Use(Local(LocalId(28))), elem_ty: F64 }\n"
      "  Load { dest: Local(LocalId(42)), src_ptr: Local(LocalId(40)), ty: F64 }\n"
      "  BinOp { dest: Local(LocalId(44)), op: Add, lhs: Use(Local(LocalId(22))), rhs: Use(Local(LocalId(42))) }\n"
      "  -> Jump(BlockId(11))\n"
      "for_step_nochk_11:\n"
      "  BinOp { dest: Local(LocalId(46)), op: Add, lhs: Use(Local(LocalId(20))), rhs: Const(Int(1), I32) }\n"
      "  -> Jump(BlockId(7))\n"
      "loop_checked_12:\n"
      "  -> Jump(BlockId(1))\n"
      "loop_guard_13:\n"
      "  Cast { dest: Local(LocalId(47)), value: Const(Int(0), I32), ty: I128 }\n"
      "  Cast { dest: Local(LocalId(48)), value: Use(Local(LocalId(1))), ty: I128 }\n"
      "  BinOp { dest: Local(LocalId(49)), op: Sub, lhs: Use(Local(LocalId(48))), rhs: Const(Int(1), I128) }\n"
      "  BinOp { dest: Local(LocalId(50)), op: Add, lhs: Use(Local(LocalId(47))), rhs: Const(Int(1), I128) }\n"
      "  BinOp { dest: Local(LocalId(51)), op: Ge, lhs: Use(Local(LocalId(50))), rhs: Const(Int(-2147483648), I128) }\n"
      "  BinOp { dest: Local(LocalId(52)), op: Add, lhs: Use(Local(LocalId(49))), rhs: Const(Int(1), I128) }\n"
      "  BinOp { dest: Local(LocalId(53)), op: Le, lhs: Use(Local(LocalId(52))), rhs: Const(Int(2147483647), I128) }\n"
      "  BinOp { dest: Local(LocalId(54)), op: Eq, lhs: Use(Local(LocalId(0))), rhs: Const(Null, Ptr(F64)) }\n"
      "  -> Branch { cond: Use(Local(LocalId(54))), then_bb: BlockId(12), else_bb: BlockId(14) }\n"
      "loop_guard_14:\n"
      "  Gep { dest: Local(LocalId(55)), base: Local(LocalId(0)), index: Const(Int(-1), I64), elem_ty: I64 }\n"
      "  Load { dest: Local(LocalId(56)), src_ptr: Local(LocalId(55)), ty: I64 }\n"
      "  Cast { dest: Local(LocalId(57)), value: Use(Local(LocalId(56))), ty: I128 }\n"
      "  BinOp { dest: Local(LocalId(58)), op: Add, lhs: Use(Local(LocalId(47))), rhs: Const(Int(1), I128) }\n"
      "  BinOp { dest: Local(LocalId(59)), op: Ge, lhs: Use(Local(LocalId(58))), rhs: Const(Int(0), I128) }\n"
      "  BinOp { dest: Local(LocalId(60)), op: Add, lhs: Use(Local(LocalId(49))), rhs: Const(Int(1), I128) }\n"
      "  BinOp { dest: Local(LocalId(61)), op: Lt, lhs: Use(Local(LocalId(60))), rhs: Use(Local(LocalId(57))) }\n"
      "  BinOp { dest: Local(LocalId(62)), op: And, lhs: Use(Local(LocalId(51))), rhs: Use(Local(LocalId(53))) }\n"
      "  BinOp { dest: Local(LocalId(63)), op: And, lhs: Use(Local(LocalId(62))), rhs: Use(Local(LocalId(59))) }\n"
      "  BinOp { dest: Local(LocalId(64)), op: And, lhs: Use(Local(LocalId(63))), rhs: Use(Local(LocalId(61))) }\n"
      "  -> Branch { cond: Use(Local(LocalId(64))), then_bb: BlockId(7), else_bb: BlockId(12) }\n");
}

// The refused rows each take away something the guard relies on: a last counter value it can
// compute, an index made of the counter and a fixed part, or an array whose pointer and length
// stay the same during the loop.
TEST(LoopVersion, OnlyLoopsWhoseIndexesAndArraysAreProvedAreCopied) {
  struct Case {
    const char* what;
    Shape shape;
    // Counts loops that got a guarded copy, not runs that enter it. With offset -1 the first index
    // is 0 - 1 = -1, so the loop is copied although a run starting at 0 belongs in the checked
    // version.
    uint32_t versioned;
  } cases[] = {
      {"plain", {}, 1},
      {"offset below the counter", {.offset = -1}, 1},
      {"inclusive bound", {.compare = IrBinOp::Le}, 1},
      {"array read from its slot", {.array_in_slot = true}, 1},
      {"int counter, long bound", {.long_bound = true}, 1},
      {"int counter, long inclusive bound", {.compare = IrBinOp::Le, .long_bound = true}, 1},
      {"a row part the same on every trip", {.row_index = true}, 1},
      {"an inout array", {.inout_array = true}, 1},
      {"an inout array at a row part", {.row_index = true, .inout_array = true}, 1},
      {"step of two", {.step = 2}, 0},
      {"a row part that moves with the counter", {.row_uses_counter = true}, 0},
      {"an inout array given a new array", {.inout_array = true, .inout_reassigned = true}, 0},
      {"counter compared the other way", {.compare = IrBinOp::Gt}, 0},
      {"index not a sum of the counter", {.mul_index = true}, 0},
      {"a call that may grow the array", {.push_in_body = true}, 0},
      {"a store nobody checked", {.store_unchecked = true}, 0},
      {"the array's slot written", {.reassign_slot = true, .array_in_slot = true}, 0},
  };
  for (const Case& k : cases) {
    // The pass rewrites the body in place, so each case needs a newly built one.
    Body body = counted_loop(k.shape);
    EXPECT_EQ(version_loops(body), k.versioned) << k.what;
    EXPECT_TRUE(well_formed(body)) << k.what;
    // Each loop is copied once: neither copy is copied again.
    EXPECT_EQ(version_loops(body), 0u) << k.what;
  }
}

// How many loads of `slot` the blocks of the unchecked copy make.
size_t copy_loads_of(const Body& body, LocalId slot) {
  // Yields 0 as well when there is no copy at all, so a caller has to make sure first that the
  // loop was versioned.
  size_t n = 0;
  for (const Block& b : body.blocks) {
    // The pass adds _nochk to the labels of the copied blocks; that is the only mark used here to
    // tell the two loops apart.
    if (b.label.find("_nochk") == std::string::npos) continue;
    for (const Inst& i : b.insts)
      if (const auto* l = i.get_if<Inst::Load>(); l && l->src_ptr == Place::of(slot)) ++n;
  }
  return n;
}

// Combines both shapes, since each asks for extra work before the loop: the row part has to be
// computed there, and the array pointer has to be loaded from the caller's variable there, so that
// the copy can use one fixed pointer.
TEST(LoopVersion, TheGuardComputesARowPartAndReadsAnInoutArrayOnceForTheCopy) {
  Body body = counted_loop({.row_index = true, .inout_array = true});
  LocalId var = body.params.at(2);
  ASSERT_EQ(version_loops(body), 1u);
  ASSERT_TRUE(well_formed(body));
  std::string text = show(body);
  // Parameters keep their ids through the pass, so var, taken before it ran, can still be looked
  // up afterwards.
  EXPECT_EQ(copy_loads_of(body, var), 0u) << text;
  // The checked loop still reads the caller's variable on every trip.
  size_t in_loop = 0;
  // This walks the whole body. The copy was just shown to make no such load, so of the two
  // expected one is the checked loop's own and the other was added outside both loops.
  for (const Block& b : body.blocks)
    for (const Inst& i : b.insts)
      if (const auto* l = i.get_if<Inst::Load>(); l && l->src_ptr == Place::of(var)) in_loop += 1;
  EXPECT_EQ(in_loop, 2u) << text;
  // n * n recomputed on the way in, and the sum n * n + i + 1 kept an int.
  size_t guard = text.find("loop_guard");
  ASSERT_NE(guard, std::string::npos);
  // Local 1 is n. The search starts at the guard because the loop blocks printed before it contain
  // an n * n of their own, which would match even if the guard had none.
  EXPECT_NE(text.find("op: Mul, lhs: Use(Local(LocalId(1))), rhs: Use(Local(LocalId(1)))", guard), std::string::npos)
      << text;
  // Two int additions form the index, i + 1 and then n * n plus that. Each could wrap by itself,
  // so the upper limit has to show up twice; the second search starts one character later to avoid
  // finding the first match again.
  size_t first = text.find("rhs: Const(Int(2147483647), I128)", guard);
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find("rhs: Const(Int(2147483647), I128)", first + 1), std::string::npos) << text;
}

// A loop that calls a C math function is copied when the program declares
// that function as C's: it reads and writes no array. Anything else of that
// name may.
TEST(LoopVersion, ACallOfACMathFunctionKeepsTheLoopCopyable) {
  struct Case {
    const char* what;
    std::vector<IrType> params;
    // Puts a function with a body under the name sqrt into the module in place of the extern, to
    // show that the name alone proves nothing.
    bool own_function;
    // When false the module is built but not handed over, so the pass cannot look the callee up
    // and has to assume the worst.
    bool with_module;
    uint32_t versioned;
  } cases[] = {
      {"declared sqrt(double)", {IrType::f64()}, false, true, 1},
      {"no module to tell", {IrType::f64()}, false, false, 0},
      {"sqrt taking a pointer", {IrType::ptr(IrType::f64())}, false, true, 0},
      {"a function of the program named sqrt", {IrType::f64()}, true, true, 0},
  };
  for (const Case& c : cases) {
    Module m("m");
    if (c.own_function) {
      FnBuilder own("sqrt", IrType::f64());
      own.param(IrType::f64(), "x");
      BlockId e = own.block("entry");
      own.term(e, ret(cf(IrType::f64(), 0)));
      m.functions.push_back(own.take());
    } else {
      // The return type and name stay the same in each extern case; only the parameter types vary,
      // because a pointer argument would give the function a way to memory.
      m.externs.push_back(ExternFn{"sqrt", c.params, std::nullopt, IrType::f64()});
    }
    Body body = counted_loop({.math_call = true});
    // The loop passed in is the same in each row, so a differing count can come only from what the
    // module says about sqrt.
    EXPECT_EQ(version_loops(body, c.with_module ? &m : nullptr), c.versioned) << c.what;
    EXPECT_TRUE(well_formed(body)) << c.what;
  }
}

// For n = 2147483647 the compare i <= n holds for every int, and the step after i = n would wrap.
// The guard must therefore ask for n + 1 to fit an int, apart from any question about the index.
TEST(LoopVersion, TheGuardOfAnInclusiveBoundAlsoKeepsTheLastStepFromWrapping) {
  Body body = counted_loop({.compare = IrBinOp::Le});
  ASSERT_EQ(version_loops(body), 1u);
  // last = n itself; last + 1 must stay an int, like the sum i + 1.
  std::string text = show(body);
  // The exclusive form computes its last counter value as n - 1. The loop itself has no
  // subtraction, so finding none in the whole text shows that n is used as it is.
  EXPECT_EQ(text.find("op: Sub"), std::string::npos);
  // With an offset of 1 the index limit and the step limit test the same number, n + 1, and print
  // alike. Finding the text twice is what shows that both are there.
  size_t first = text.find("rhs: Const(Int(2147483647), I128)");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(text.find("rhs: Const(Int(2147483647), I128)", first + 1), std::string::npos);
}

// For n = 2147483648 the last counter value would be 2147483647, and the step after it no longer
// fits an int. The test for n - 1 + 1 <= 2147483647 fails then, and the checked loop runs.
TEST(LoopVersion, AnIntCounterAgainstALongBoundIsGuardedAgainstItsOwnStepWrapping) {
  Body body = counted_loop({.long_bound = true});
  ASSERT_EQ(version_loops(body), 1u);
  ASSERT_TRUE(well_formed(body));
  // The bound n is a long: the guard asks n - 1 + 1 to stay an int, which
  // the plain loop gets for free from an int bound.
  std::string text = show(body);
  // The long bound changes only the type of n and adds no local, so the ids agree with the full
  // dump of the plain loop, where 48 is n widened to I128.
  size_t last = text.find("Cast { dest: Local(LocalId(48)), value: Use(Local(LocalId(1))), ty: I128 }");
  ASSERT_NE(last, std::string::npos) << text;
  // One limit belongs to the index i + 1 and the other to the counter's step, as with the
  // inclusive bound.
  size_t first = text.find("rhs: Const(Int(2147483647), I128)");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(text.find("rhs: Const(Int(2147483647), I128)", first + 1), std::string::npos) << text;
}

// What differs in `for (i = 0; i < 4; i++) ps[i].<field> = 1.5` over an
// array of struct blocks, with a read of `self.data[i]` after it.
struct FieldShape {
  bool store = true;           // the field store at all
  bool nested = false;         // ps[i].pos.x
  // Such a store could replace an array pointer that the guard has already read, which a store of
  // a number into a number field does not do.
  bool pointer_field = false;  // the stored field holds a pointer
  // The array pointer is loaded from the struct again on each trip, so the guard has to read it
  // through self ahead of the loop.
  bool self_array = false;     // also reads self.data[i], self a parameter
};

// Appends the bounds check of `array[idx]` to `at` and returns its pass block.
BlockId add_check(FnBuilder& f, BlockId at, LocalId array, LocalId idx) {
  // Ends the block at with a branch, so the caller must add whatever follows to the returned block
  // and not to at. The check has the form used in counted_loop: the length at index -1 and one
  // unsigned compare.
  LocalId h = f.temp(IrType::ptr(IrType::i64())), len = f.temp(IrType::i64());
  LocalId iu = f.temp(IrType::u64()), nu = f.temp(IrType::u64()), ok = f.temp(IrType::i1());
  BlockId fail = f.block("bounds_fail"), pass = f.block("bounds_ok");
  f.inst(at, Inst::Gep{loc(h), loc(array), i64c(-1), IrType::i64()});
  f.inst(at, load(len, h, IrType::i64()));
  f.inst(at, Inst::Cast{loc(iu), use(idx), IrType::u64()});
  f.inst(at, Inst::Cast{loc(nu), use(len), IrType::u64()});
  f.binop(at, ok, IrBinOp::Lt, use(iu), use(nu)).term(at, branch(use(ok), pass, fail));
  f.inst(fail, call(std::nullopt, "__vesk_bounds_fail",
                    {use(idx), use(len), Operand::constant(Const::str("f"), IrType::str())}, IrType::void_()));
  f.term(fail, jump(pass));
  return pass;
}

Body field_loop(const FieldShape& k) {
  IrType p_ty = IrType::ptr(IrType::struct_("P"));
  IrType f64s = IrType::ptr(IrType::f64());
  FnBuilder f("f", IrType::f64());
  LocalId self = f.param(IrType::ptr(IrType::struct_("Buf")), "self");
  // An array of pointers to blocks: ps[i] has to be loaded before a field of the element can be
  // addressed.
  LocalId ps = f.param(IrType::ptr(p_ty), "ps");
  LocalId iv = f.temp(), s = f.temp(IrType::f64()), c = f.temp(IrType::i1()), idx = f.temp(IrType::i64());
  LocalId next = f.temp();
  BlockId entry = f.block("entry"), cond = f.block("for_cond"), body = f.block("for_body");
  BlockId step = f.block("for_step"), after = f.block("for_after");
  f.term(entry, jump(cond));
  f.inst(cond, phi(iv, IrType::i32(), {{entry, i32(0)}, {step, use(next)}}));
  // The sum feeds itself and stays 0. It only gives the function something to return; these tests
  // look at the checks and stores.
  f.inst(cond, phi(s, IrType::f64(), {{entry, cf(IrType::f64(), 0)}, {step, use(s)}}));
  // The bound is a constant, so the counter runs 0 to 3 and an array needs a length of at least 4
  // to get into the copy.
  f.binop(cond, c, IrBinOp::Lt, use(iv), i32(4)).term(cond, branch(use(c), body, after));
  f.inst(body, Inst::Cast{loc(idx), use(iv), IrType::i64()});
  // From here on at is the block where the next instruction belongs; it moves on with each check
  // added.
  BlockId at = add_check(f, body, ps, idx);
  if (k.store) {
    LocalId slot = f.temp(IrType::ptr(p_ty)), e = f.temp(p_ty);
    f.inst(at, Inst::Gep{loc(slot), loc(ps), use(idx), p_ty});
    f.inst(at, load(e, slot, p_ty));
    LocalId holder = e;
    std::string holder_struct = "P";
    if (k.nested) {
      holder = f.temp(IrType::ptr(IrType::struct_("V")));
      // The V lies inside P as its field 1, so its address is found by a second field step with no
      // load in between.
      f.inst(at, Inst::GepField{loc(holder), loc(e), "P", 1, IrType::struct_("V")});
      holder_struct = "V";
    }
    IrType fty = k.pointer_field ? f64s : IrType::f64();
    LocalId field = f.temp(IrType::ptr(fty));
    f.inst(at, Inst::GepField{loc(field), loc(holder), holder_struct, 0, fty});
    f.inst(at,
           Inst::Store{loc(field), k.pointer_field ? Operand::constant(Const::null(), f64s) : cf(IrType::f64(), 1.5)});
  }
  if (k.self_array) {
    LocalId fa = f.temp(IrType::ptr(f64s)), data = f.temp(f64s);
    f.inst(at, Inst::GepField{loc(fa), loc(self), "Buf", 0, f64s});
    f.inst(at, load(data, fa, f64s));
    // A second check in the same trip, against another array but with the same index. This allows
    // one check to be dropped while the other stays.
    at = add_check(f, at, data, idx);
    LocalId p = f.temp(f64s), v = f.temp(IrType::f64());
    f.inst(at, Inst::Gep{loc(p), loc(data), use(idx), IrType::f64()});
    f.inst(at, load(v, p, IrType::f64()));
  }
  f.term(at, jump(step));
  f.binop(step, next, IrBinOp::Add, use(iv), i32(1)).term(step, jump(cond));
  f.term(after, ret(use(s)));
  return f.take();
}

// The number of bounds failures left in the unchecked copy's blocks.
size_t checks_in_copy(const Body& body) {
  // A dropped check ends in a plain jump, whereas a kept one still branches to a block that calls
  // __vesk_bounds_fail. Counting those branches counts the kept checks.
  size_t n = 0;
  for (const Block& b : body.blocks) {
    if (b.label.find("_nochk") == std::string::npos) continue;
    if (const auto* br = std::get_if<Terminator::Branch>(&b.terminator.data)) {
      // The loop condition's branch is looked at too, but it leaves for the block after the loop,
      // which makes no such call and adds nothing.
      const Block& to = body.block(br->else_bb);
      for (const Inst& i : to.insts)
        if (const auto* c = i.get_if<Inst::Call>(); c && c->callee == "__vesk_bounds_fail") ++n;
    }
  }
  return n;
}

// The last row shows that the proof is made for each check and not for the loop as a whole: one
// check that cannot be proved stays in the copy, and the other is still removed.
TEST(LoopVersion, FieldStoresOfStructElementsAndArraysOfAStructParameterAreTaken) {
  struct Case {
    const char* what;
    FieldShape shape;
    uint32_t versioned;
    // Also 0 where no copy is made, so this column means something only together with versioned.
    size_t kept;  // checks the unchecked copy still makes
  } cases[] = {
      {"a number field of ps[i]", {}, 1, 0},
      {"a number field of a struct field of ps[i]", {.nested = true}, 1, 0},
      {"a pointer field of ps[i]", {.pointer_field = true}, 0, 0},
      {"self.data[i] with no field written", {.store = false, .self_array = true}, 1, 0},
      // The store could be to self: self.data keeps its check, ps[i] loses its own.
      {"self.data[i] while a field is written", {.self_array = true}, 1, 1},
  };
  for (const Case& k : cases) {
    Body body = field_loop(k.shape);
    EXPECT_EQ(version_loops(body), k.versioned) << k.what;
    EXPECT_TRUE(well_formed(body)) << k.what;
    EXPECT_EQ(checks_in_copy(body), k.kept) << k.what;
  }
}

TEST(LoopVersion, TheGuardReadsTheArrayFieldOnlyOnceItsStructIsKnownNotNull) {
  // Without the field store self.data can be proved, so the guard has to load it through self,
  // which may be null.
  Body body = field_loop({.store = false, .self_array = true});
  ASSERT_EQ(version_loops(body), 1u);
  ASSERT_TRUE(well_formed(body));
  std::string text = show(body);
  // Local 0 is self. Searching for the field read from this position onward does two things: it
  // passes over the reads inside the loops printed earlier, and it fails if the guard reads the
  // field before the null test.
  size_t null_test = text.find("op: Eq, lhs: Use(Local(LocalId(0))), rhs: Const(Null, Ptr(Struct(\"Buf\")))");
  size_t read = text.find("GepField { dest: Local(LocalId(", null_test);
  ASSERT_NE(null_test, std::string::npos) << text;
  ASSERT_NE(read, std::string::npos) << text;
  // Field 0 of Buf is the array pointer that the loop indexes, so this ties the read that was
  // found to self.data.
  EXPECT_NE(text.find("base: Local(LocalId(0)), struct_name: \"Buf\", field_idx: 0", read), std::string::npos) << text;
}

}  // namespace
}  // namespace vevez::opt::test
