// Folding at the edges of the wide and narrow integer types: what the
// printed instruction would compute at run time, or no fold where it traps
// or is undefined there.

#include "opt/const_fold.h"

#include <gtest/gtest.h>

#include "opt_test_util.h"

namespace vevez::opt::test {
namespace {

// Builds a one-block body whose only instruction is the binop, runs const_fold on it in place, and
// reads instruction 0 back. A fold shows as an Assign, whose value is dumped; an instruction that
// is still a BinOp gives "unfolded".
std::string folded(IrBinOp op, Operand lhs, Operand rhs, IrType dest_ty) {
  FnBuilder f("f");
  LocalId d = f.temp(dest_ty);
  BlockId b = f.block("entry");
  f.binop(b, d, op, std::move(lhs), std::move(rhs)).term(b, ret());
  Body body = f.take();
  const_fold(body);
  const auto* a = body.blocks[0].insts[0].get_if<Inst::Assign>();
  return a ? dump(a->value) : "unfolded";
}

TEST(ConstFoldWidths, SixtyFourBitAndNarrowEdges) {
  const IrType i8 = IrType::i8(), i16 = IrType::i16(), i64 = IrType::i64(), u8 = IrType::u8(), u16 = IrType::u16();
  const IrType u64 = IrType::u64(), i1 = IrType::i1();
  // The magnitude of the i64 minimum does not fit a long long literal, so the value is reached
  // from the maximum by a negation and a subtraction in 128 bits.
  const Int128 i64_min = -static_cast<Int128>(9223372036854775807LL) - 1;
  // The 1 is widened before the shift, since shifting a 64-bit value by 64 is undefined in C++.
  const Int128 u64_max = (static_cast<Int128>(1) << 64) - 1;
  struct Case {
    const char* what;
    IrBinOp op;
    Operand lhs, rhs;
    IrType dest;
    const char* expected;
  };
  // Expected values are the exact result cut to the destination width and read with its
  // signedness. For u8, 200 + 100 = 300 and 300 - 256 = 44; for u16, 65535 * 65535 = 65534 * 65536
  // + 1, which leaves 1. For i8, -128 * -1 = 128 reads as -128, while the division with the same
  // operands must stay an instruction.
  const Case cases[] = {
      {"u64 max + 1 wraps to 0", IrBinOp::Add, c(u64, u64_max), c(u64, 1), u64, "Const(Int(0), U64)"},
      {"u64 0 - 1 is its max", IrBinOp::Sub, c(u64, 0), c(u64, 1), u64, "Const(Int(18446744073709551615), U64)"},
      {"u64 above the i64 range compares unsigned", IrBinOp::Gt, c(u64, u64_max), c(u64, 1), i1,
       "Const(Bool(true), I1)"},
      {"u64 division reads the bits unsigned", IrBinOp::Div, c(u64, u64_max), c(u64, 2), u64,
       "Const(Int(9223372036854775807), U64)"},
      {"u64 logical shift right", IrBinOp::Shr, c(u64, u64_max), c(u64, 63), u64, "Const(Int(1), U64)"},
      {"i64 min / -1 stays", IrBinOp::Div, c(i64, i64_min), c(i64, -1), i64, "unfolded"},
      {"i64 min % -1 stays", IrBinOp::Rem, c(i64, i64_min), c(i64, -1), i64, "unfolded"},
      {"i64 min - 1 wraps", IrBinOp::Sub, c(i64, i64_min), c(i64, 1), i64, "Const(Int(9223372036854775807), I64)"},
      {"i64 shift by 63 reaches the sign", IrBinOp::Shl, c(i64, 1), c(i64, 63), i64,
       "Const(Int(-9223372036854775808), I64)"},
      {"i64 shift by 64 gives 0", IrBinOp::Shl, c(i64, 1), c(i64, 64), i64, "Const(Int(0), I64)"},
      {"i8 -128 / -1 stays", IrBinOp::Div, c(i8, -128), c(i8, -1), i8, "unfolded"},
      {"i8 -128 * -1 wraps", IrBinOp::Mul, c(i8, -128), c(i8, -1), i8, "Const(Int(-128), I8)"},
      {"i16 max + 1 wraps", IrBinOp::Add, c(i16, 32767), c(i16, 1), i16, "Const(Int(-32768), I16)"},
      {"u16 max * u16 max wraps", IrBinOp::Mul, c(u16, 65535), c(u16, 65535), u16, "Const(Int(1), U16)"},
      {"u8 200 + 100 wraps", IrBinOp::Add, c(u8, 200), c(u8, 100), u8, "Const(Int(44), U8)"},
      {"u8 remainder is unsigned", IrBinOp::Rem, c(u8, 255), c(u8, 7), u8, "Const(Int(3), U8)"},
      {"i8 shift right is arithmetic", IrBinOp::Shr, c(i8, -128), c(i8, 7), i8, "Const(Int(-1), I8)"},
      {"u8 compare reads the bits unsigned", IrBinOp::Ge, c(u8, 255), c(u8, 1), i1, "Const(Bool(true), I1)"},
      // A constant written as a negative number is the same bit pattern.
      {"u64 -1 is its max", IrBinOp::Add, c(u64, -1), c(u64, 1), u64, "Const(Int(0), U64)"},
  };
  // A failing row does not stop the loop, and `what` names it in the output.
  for (const Case& k : cases) EXPECT_EQ(folded(k.op, k.lhs, k.rhs, k.dest), k.expected) << k.what;
}

}  // namespace
}  // namespace vevez::opt::test
