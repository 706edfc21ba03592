/*
 * Small function bodies are built, passed through `const_fold` and compared as dumped text. A
 * folded instruction is replaced in place by an Assign of a constant, and a row that must stay as
 * it was expects "unfolded". Binary rows share `BinCase` and `fold_binop`, unary rows build their
 * own bodies, and the last test covers the branches that end a block. The counts that the pass
 * returns must agree with the rewriting, except in the unary test, which does not look at them.
 */
#include "opt/const_fold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "opt_test_util.h"

namespace vevez::opt::test {
namespace {

// The suffix makes the literal 64 bits wide before the minus applies, since 2147483648 does not
// fit a 32-bit int. This is the one i32 value whose negation overflows.
constexpr Int128 kI32Min = -2147483648LL;

// Folds `dest = lhs op rhs` in a body of its own; the text of what stands after.
std::string fold_binop(IrBinOp op, Operand lhs, Operand rhs, IrType dest_ty) {
  // The body has one block with one instruction, so the result is read back at index 0 of both.
  // The destination is the first temporary, local 0.
  FnBuilder f("f");
  LocalId d = f.temp(dest_ty);
  BlockId b = f.block("entry");
  f.binop(b, d, op, std::move(lhs), std::move(rhs)).term(b, ret());
  Body body = f.take();
  FoldCounts n = const_fold(body);
  const Inst& inst = body.blocks[0].insts[0];
  if (const auto* a = inst.get_if<Inst::Assign>()) {
    // The count must match what happened to the body: one for a rewritten instruction, zero for
    // one left alone.
    EXPECT_EQ(n.insts, 1u);
    return dump(a->value);
  }
  EXPECT_EQ(n.insts, 0u);
  return "unfolded";
}

// `expected` is the dump of the constant with its value and type, or "unfolded". `what` only
// labels the row when it fails.
struct BinCase {
  const char* what;
  IrBinOp op;
  Operand lhs, rhs;
  IrType dest;
  const char* expected;
};

TEST(ConstFold, IntegersFoldAtTheirTypeWidthAndSignedness) {
  // The operation is done at the wider operand type, so i32 + i64 gives i64 and u8 / i32 gives
  // i32, while comparisons give i1. If the destination has any other type the instruction stays,
  // as does one with an operand that is not a constant.
  const IrType i8 = IrType::i8(), i32 = IrType::i32(), i64 = IrType::i64(), u8 = IrType::u8(), u32 = IrType::u32();
  const IrType i1 = IrType::i1();
  // Results are cut to the type's width: i64 max times 2 is 18446744073709551614, whose low 64
  // bits read as -2. Division by zero has no result, and i32 min / -1 would be 2147483648, which
  // does not fit, so these stay. A negative exponent truncates like a division, so 2 to the -1 is
  // 0, but -1 to the -3 is -1. A shift count at or above the width gives 0, or -1 for a negative
  // signed value shifted right, and a count of -5 is read as a large unsigned one.
  const BinCase cases[] = {
      {"plain add", IrBinOp::Add, c(i32, 2), c(i32, 3), i32, "Const(Int(5), I32)"},
      {"i32 max + 1 wraps", IrBinOp::Add, c(i32, 2147483647), c(i32, 1), i32, "Const(Int(-2147483648), I32)"},
      {"i8 127 + 1 wraps", IrBinOp::Add, c(i8, 127), c(i8, 1), i8, "Const(Int(-128), I8)"},
      {"u32 0 - 1 wraps unsigned", IrBinOp::Sub, c(u32, 0), c(u32, 1), u32, "Const(Int(4294967295), U32)"},
      {"i64 mul wraps", IrBinOp::Mul, c(i64, 9223372036854775807LL), c(i64, 2), i64, "Const(Int(-2), I64)"},
      {"div truncates", IrBinOp::Div, c(i32, 7), c(i32, -2), i32, "Const(Int(-3), I32)"},
      {"rem has the sign of the left", IrBinOp::Rem, c(i32, -7), c(i32, 3), i32, "Const(Int(-1), I32)"},
      {"div by zero stays", IrBinOp::Div, c(i32, 1), c(i32, 0), i32, "unfolded"},
      {"rem by zero stays", IrBinOp::Rem, c(u32, 1), c(u32, 0), u32, "unfolded"},
      {"i32 min / -1 stays", IrBinOp::Div, c(i32, kI32Min), c(i32, -1), i32, "unfolded"},
      {"i32 min % -1 stays", IrBinOp::Rem, c(i32, kI32Min), c(i32, -1), i32, "unfolded"},
      {"i32 min / 1 folds", IrBinOp::Div, c(i32, kI32Min), c(i32, 1), i32, "Const(Int(-2147483648), I32)"},
      {"unsigned div reads the bits unsigned", IrBinOp::Div, c(u32, 4294967295LL), c(u32, 2), u32,
       "Const(Int(2147483647), U32)"},
      {"pow by 0", IrBinOp::Pow, c(i32, 9), c(i32, 0), i32, "Const(Int(1), I32)"},
      {"2 pow 63 wraps at i64", IrBinOp::Pow, c(i64, 2), c(i64, 63), i64, "Const(Int(-9223372036854775808), I64)"},
      {"pow negative exponent", IrBinOp::Pow, c(i32, 2), c(i32, -1), i32, "Const(Int(0), I32)"},
      {"-1 pow -3", IrBinOp::Pow, c(i32, -1), c(i32, -3), i32, "Const(Int(-1), I32)"},
      {"pow wraps at the narrow type", IrBinOp::Pow, c(i8, 2), c(i8, 7), i8, "Const(Int(-128), I8)"},
      {"shl into the sign bit", IrBinOp::Shl, c(i32, 1), c(i32, 31), i32, "Const(Int(-2147483648), I32)"},
      {"shl by the width gives 0", IrBinOp::Shl, c(i32, 1), c(i32, 32), i32, "Const(Int(0), I32)"},
      {"shl by a negative (a large count) gives 0", IrBinOp::Shl, c(i32, 1), c(i32, -5), i32, "Const(Int(0), I32)"},
      {"signed shr by the width gives the sign", IrBinOp::Shr, c(i32, -8), c(i32, 40), i32, "Const(Int(-1), I32)"},
      {"signed shr of a positive by the width gives 0", IrBinOp::Shr, c(i32, 8), c(i32, 32), i32, "Const(Int(0), I32)"},
      {"unsigned shr by the width gives 0", IrBinOp::Shr, c(u8, 255), c(u8, 8), u8, "Const(Int(0), U8)"},
      {"arithmetic shr", IrBinOp::Shr, c(i32, -8), c(i32, 1), i32, "Const(Int(-4), I32)"},
      {"logical shr of unsigned", IrBinOp::Shr, c(u8, 255), c(u8, 4), u8, "Const(Int(15), U8)"},
      {"bit ops", IrBinOp::BitXor, c(i32, 12), c(i32, 10), i32, "Const(Int(6), I32)"},
      {"signed compare", IrBinOp::Lt, c(i32, -1), c(i32, 1), i1, "Const(Bool(true), I1)"},
      {"unsigned compare", IrBinOp::Lt, c(u32, -1), c(u32, 1), i1, "Const(Bool(false), I1)"},
      {"int + long has the wider type", IrBinOp::Add, c(i32, 1), c(i64, 2), i64, "Const(Int(3), I64)"},
      {"byte / int has the int type", IrBinOp::Div, c(u8, 200), c(i32, 2), i32, "Const(Int(100), I32)"},
      {"a destination of another type stays", IrBinOp::Add, c(i32, 1), c(i32, 2), i64, "unfolded"},
      {"logical and of wide ints stays", IrBinOp::And, c(i32, 2), c(i32, 1), i1, "unfolded"},
      {"a value wider than its type stays", IrBinOp::Add, c(i8, 300), c(i8, 1), i8, "unfolded"},
      {"int with bool stays", IrBinOp::Eq, c(i1, 1), cb(true), i1, "unfolded"},
      {"one use stays", IrBinOp::Add, use(LocalId{0}), c(i32, 1), i32, "unfolded"},
  };
  // Operands are passed by value, so the moves inside `fold_binop` leave the table row intact.
  for (const BinCase& k : cases) EXPECT_EQ(fold_binop(k.op, k.lhs, k.rhs, k.dest), k.expected) << k.what;
}

TEST(ConstFold, FloatsFoldAsIeeeAndNeIsUnordered) {
  const IrType f32 = IrType::f32(), f64 = IrType::f64(), i1 = IrType::i1();
  // NaN is unordered: "not equal" is true against any value, itself included, while "equal" and
  // "less" are false.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // An f32 sum is rounded to float and printed as a double, hence 0.30000001192092896 where f64
  // would give 0.30000000000000004. Division by either zero stays, although IEEE defines a result
  // for it, and so do remainder and power even with ordinary operands.
  const BinCase cases[] = {
      {"add", IrBinOp::Add, cf(f64, 1.5), cf(f64, 2.25), f64, "Const(Float(3.75), F64)"},
      {"f32 adds at float precision", IrBinOp::Add, cf(f32, 0.1), cf(f32, 0.2), f32,
       "Const(Float(0.30000001192092896), F32)"},
      {"1.0 / 0.0 stays", IrBinOp::Div, cf(f64, 1.0), cf(f64, 0.0), f64, "unfolded"},
      {"0.0 / -0.0 stays", IrBinOp::Div, cf(f64, 0.0), cf(f64, -0.0), f64, "unfolded"},
      {"NaN != NaN", IrBinOp::Ne, cf(f64, nan), cf(f64, nan), i1, "Const(Bool(true), I1)"},
      {"NaN != 1", IrBinOp::Ne, cf(f64, nan), cf(f64, 1.0), i1, "Const(Bool(true), I1)"},
      {"NaN == NaN", IrBinOp::Eq, cf(f64, nan), cf(f64, nan), i1, "Const(Bool(false), I1)"},
      {"NaN < 1", IrBinOp::Lt, cf(f64, nan), cf(f64, 1.0), i1, "Const(Bool(false), I1)"},
      {"1.5 != 1.5", IrBinOp::Ne, cf(f64, 1.5), cf(f64, 1.5), i1, "Const(Bool(false), I1)"},
      {"rem stays", IrBinOp::Rem, cf(f64, 5.0), cf(f64, 2.0), f64, "unfolded"},
      {"pow stays", IrBinOp::Pow, cf(f64, 2.0), cf(f64, 2.0), f64, "unfolded"},
  };
  for (const BinCase& k : cases) EXPECT_EQ(fold_binop(k.op, k.lhs, k.rhs, k.dest), k.expected) << k.what;
}

TEST(ConstFold, BooleansFoldOnlyTheirOwnOperations) {
  const IrType i1 = IrType::i1();
  // Logic and equality fold on booleans, but ordering does not. Two equal string constants are not
  // compared either.
  const BinCase cases[] = {
      {"and", IrBinOp::And, cb(true), cb(false), i1, "Const(Bool(false), I1)"},
      {"bitor", IrBinOp::BitOr, cb(true), cb(false), i1, "Const(Bool(true), I1)"},
      {"xor", IrBinOp::BitXor, cb(true), cb(true), i1, "Const(Bool(false), I1)"},
      {"eq", IrBinOp::Eq, cb(false), cb(false), i1, "Const(Bool(true), I1)"},
      {"lt stays", IrBinOp::Lt, cb(false), cb(true), i1, "unfolded"},
      {"strings stay", IrBinOp::Eq, Operand::constant(Const::str("a"), IrType::str()),
       Operand::constant(Const::str("a"), IrType::str()), i1, "unfolded"},
  };
  for (const BinCase& k : cases) EXPECT_EQ(fold_binop(k.op, k.lhs, k.rhs, k.dest), k.expected) << k.what;
}

TEST(ConstFold, UnaryOperationsFoldAsPrinted) {
  // There is no destination type in the row, because the result takes the type of the operand.
  // Negating i32 min wraps back to itself. Negating 0.0 must give -0.0, which a subtraction from
  // zero would not. Inverting all bits of 0 gives -1 for i8 and 255 for u8, the same bits read by
  // sign.
  struct UnCase {
    IrUnOp op;
    Operand v;
    const char* expected;
  } cases[] = {
      {IrUnOp::Neg, c(IrType::i32(), kI32Min), "Const(Int(-2147483648), I32)"},
      {IrUnOp::Neg, c(IrType::i64(), 5), "Const(Int(-5), I64)"},
      {IrUnOp::Neg, cf(IrType::f64(), 0.0), "Const(Float(-0.0), F64)"},
      {IrUnOp::Not, cb(true), "Const(Bool(false), I1)"},
      // Printed as `xor v, 1`.
      {IrUnOp::Not, c(IrType::i32(), 0), "Const(Int(1), I32)"},
      {IrUnOp::Not, c(IrType::i32(), 2), "Const(Int(3), I32)"},
      {IrUnOp::BitNot, c(IrType::i8(), 0), "Const(Int(-1), I8)"},
      {IrUnOp::BitNot, c(IrType::u8(), 0), "Const(Int(255), U8)"},
      {IrUnOp::BitNot, cf(IrType::f64(), 1.0), "unfolded"},
  };
  for (const UnCase& k : cases) {
    FnBuilder f("f");
    // The operand must be a constant here, since its type is read from the constant itself.
    LocalId d = f.temp(k.v.constant().ty);
    BlockId b = f.block("entry");
    f.inst(b, Inst::UnaryOp{loc(d), k.op, k.v}).term(b, ret());
    Body body = f.take();
    const_fold(body);
    const auto* a = body.blocks[0].insts[0].get_if<Inst::Assign>();
    // The rows have no label, so the dumped operand names the one that failed.
    EXPECT_EQ(a ? dump(a->value) : "unfolded", k.expected) << dump(k.v);
  }
}

TEST(ConstFold, ConstantBranchesBecomeJumps) {
  FnBuilder f("f");
  LocalId t = f.temp(IrType::i64());
  BlockId b0 = f.block("a"), b1 = f.block("b"), b2 = f.block("c"), b3 = f.block("d");
  // A cast of a constant is left alone, which is why the count of folded instructions is 0 below.
  f.inst(b0, Inst::Cast{loc(t), c(IrType::i32(), 1), IrType::i64()});
  // A true condition jumps to the first target, b1. The integer 0 in the next block counts as
  // false and picks the second one, b3.
  f.term(b0, branch(cb(true), b1, b2));
  f.term(b1, branch(c(IrType::i32(), 0), b2, b3));
  // An integer condition of 2 is neither 0 nor 1 and stays, even though both targets are the same
  // block.
  f.term(b2, branch(c(IrType::i32(), 2), b3, b3));
  // A switch stays too, although its constant matches the case that leads to b0.
  f.term(b3, Terminator::Switch{c(IrType::i32(), 1), {{1, b0}}, b1});
  Body body = f.take();
  FoldCounts n = const_fold(body);
  EXPECT_EQ(n.insts, 0u);
  // Only the blocks a and b were rewritten.
  EXPECT_EQ(n.branches, 2u);
  // Block c is kept in the output although no jump leads to it any more: the pass rewrites how
  // blocks end but removes none.
  EXPECT_EQ(show(body),
            "a_0:\n"
            "  Cast { dest: Local(LocalId(0)), value: Const(Int(1), I32), ty: I64 }\n"
            "  -> Jump(BlockId(1))\n"
            "b_1:\n"
            "  -> Jump(BlockId(3))\n"
            "c_2:\n"
            "  -> Branch { cond: Const(Int(2), I32), then_bb: BlockId(3), else_bb: BlockId(3) }\n"
            "d_3:\n"
            "  -> Switch { value: Const(Int(1), I32), cases: [(1, BlockId(0))], default: BlockId(1) }\n");
}

}  // namespace
}  // namespace vevez::opt::test
