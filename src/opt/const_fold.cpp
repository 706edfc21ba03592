// Needs: nothing beyond a well-formed body; reads only constants written in
// the instruction itself.
// Leaves: folded BinOps/UnaryOps as Assigns of a constant of the destination's
// type, folded Branches as Jumps (the dropped edge's phi incomings stay).
//
// A result is what the printed instruction computes at run time: the operation
// works at the common type of its operands, wraps at that type's width and
// reads it signed or unsigned as the type says. An operation that would trap
// (division by zero, the smallest value divided by -1) is left alone: its
// check stops the program at run time. A shift by the width or more has the
// printer's defined value (0, or the sign for a signed >>).

#include "opt/const_fold.h"

#include <cmath>
#include <optional>

#include "ir/types.h"
#include "support/check.h"

namespace vevez::opt {
namespace {

using ir::Const;
using ir::ConstKind;
using ir::Int128;
using ir::IrBinOp;
using ir::IrType;
using ir::IrTypeKind;
using ir::IrUnOp;
using ir::Operand;
using UInt128 = unsigned __int128;

// An integer type: its width and how its bits read.
struct IntType {
  uint32_t width;
  bool is_signed;

  UInt128 mask() const { return width == 128 ? ~UInt128(0) : (UInt128(1) << width) - 1; }
  // The bits of v at this width.
  UInt128 bits(Int128 v) const { return static_cast<UInt128>(v) & mask(); }
  // The value the bits stand for.
  Int128 value(UInt128 bits) const {
    bits &= mask();
    if (is_signed && width < 128 && (bits >> (width - 1)) & 1) bits |= ~mask();
    return static_cast<Int128>(bits);
  }
  Int128 min_signed() const { return value(UInt128(1) << (width - 1)); }
  // A constant LLVM accepts at this width: it fits signed or unsigned.
  bool holds(Int128 v) const {
    if (width == 128) return true;
    Int128 lo = -(Int128(1) << (width - 1));
    Int128 hi = static_cast<Int128>((UInt128(1) << width) - 1);
    return v >= lo && v <= hi;
  }
};

std::optional<IntType> int_type(const IrType& t) {
  uint32_t w = ir::int_bit_width(t);
  if (w == 0) return std::nullopt;
  return IntType{w, ir::is_signed_type(t)};
}

Operand int_result(Int128 v, const IrType& ty) { return Operand::constant(Const::int_(v), ty); }
Operand bool_result(bool v, const IrType& ty) { return Operand::constant(Const::bool_(v), ty); }
Operand float_result(double v, const IrType& ty) { return Operand::constant(Const::float_(v), ty); }

bool compare(IrBinOp op, auto l, auto r, bool& out) {
  switch (op) {
    case IrBinOp::Eq: out = l == r; return true;
    case IrBinOp::Ne: out = l != r; return true;
    case IrBinOp::Lt: out = l < r; return true;
    case IrBinOp::Le: out = l <= r; return true;
    case IrBinOp::Gt: out = l > r; return true;
    case IrBinOp::Ge: out = l >= r; return true;
    case IrBinOp::Add:
    case IrBinOp::Sub:
    case IrBinOp::Mul:
    case IrBinOp::Div:
    case IrBinOp::Rem:
    case IrBinOp::Pow:
    case IrBinOp::And:
    case IrBinOp::Or:
    case IrBinOp::BitAnd:
    case IrBinOp::BitOr:
    case IrBinOp::BitXor:
    case IrBinOp::Shl:
    case IrBinOp::Shr: return false;
  }
  VEVEZ_UNREACHABLE("unknown binary operation");
}

// The power helper of the prelude: square and multiply at 64 (or 128) bits; a
// negative signed exponent gives 1 for base 1, +-1 for base -1, else 0.
UInt128 power(const IntType& t, UInt128 lb, UInt128 rb) {
  IntType wide{t.width == 128 ? 128u : 64u, t.is_signed};
  Int128 b = t.value(lb), e = t.value(rb);
  if (t.is_signed && e < 0) {
    if (b == 1) return 1;
    if (b == -1) return (e & 1) ? ~UInt128(0) : 1;
    return 0;
  }
  UInt128 acc = 1, base = wide.bits(b), exp = wide.bits(e);
  while (exp != 0) {
    if (exp & 1) acc = wide.bits(static_cast<Int128>(acc * base));
    base = wide.bits(static_cast<Int128>(base * base));
    exp >>= 1;
  }
  return acc;
}

std::optional<Operand> fold_int(IrBinOp op, Int128 lv, Int128 rv, const IrType& ty, const IrType& dest) {
  std::optional<IntType> t = int_type(ty);
  if (!t || !t->holds(lv) || !t->holds(rv)) return std::nullopt;
  if (ir::is_comparison(op) && op != IrBinOp::And && op != IrBinOp::Or) {
    if (dest.kind != IrTypeKind::I1) return std::nullopt;
    bool out = false;
    if (t->is_signed) {
      compare(op, t->value(t->bits(lv)), t->value(t->bits(rv)), out);
    } else {
      compare(op, t->bits(lv), t->bits(rv), out);
    }
    return bool_result(out, dest);
  }
  // Everything else yields a value of the operation's type.
  if (!(dest == ty)) return std::nullopt;
  UInt128 l = t->bits(lv), r = t->bits(rv);
  auto done = [&](UInt128 bits) { return int_result(t->value(bits), dest); };
  switch (op) {
    case IrBinOp::Add: return done(l + r);
    case IrBinOp::Sub: return done(l - r);
    case IrBinOp::Mul: return done(l * r);
    case IrBinOp::Div:
    case IrBinOp::Rem: {
      if (r == 0) return std::nullopt;
      if (!t->is_signed) return done(op == IrBinOp::Div ? l / r : l % r);
      Int128 a = t->value(l), b = t->value(r);
      if (a == t->min_signed() && b == -1) return std::nullopt;
      return done(t->bits(op == IrBinOp::Div ? a / b : a % b));
    }
    case IrBinOp::Pow: return done(power(*t, l, r));
    // The printer writes these as i1 operations: only one-bit values fold.
    case IrBinOp::And: return t->width == 1 ? std::optional(done(l & r)) : std::nullopt;
    case IrBinOp::Or: return t->width == 1 ? std::optional(done(l | r)) : std::nullopt;
    case IrBinOp::BitAnd: return done(l & r);
    case IrBinOp::BitOr: return done(l | r);
    case IrBinOp::BitXor: return done(l ^ r);
    case IrBinOp::Shl:
    case IrBinOp::Shr: {
      // From the width on (the count read unsigned), as the printer emits
      // them: << and unsigned >> give 0, signed >> the sign.
      if (r >= t->width) {
        if (op == IrBinOp::Shr && t->is_signed && t->value(l) < 0) return done(t->mask());
        return done(0);
      }
      uint32_t n = static_cast<uint32_t>(r);
      if (op == IrBinOp::Shl) return done(l << n);
      if (t->is_signed) return done(t->bits(t->value(l) >> n));
      return done(l >> n);
    }
    case IrBinOp::Eq:
    case IrBinOp::Ne:
    case IrBinOp::Lt:
    case IrBinOp::Le:
    case IrBinOp::Gt:
    case IrBinOp::Ge: break;
  }
  VEVEZ_UNREACHABLE("comparison reached the arithmetic table");
}

// At F32 the operands are rounded to float first and so is the result.
double at_width(double v, const IrType& ty) {
  return ty.kind == IrTypeKind::F32 ? static_cast<double>(static_cast<float>(v)) : v;
}

std::optional<Operand> fold_float(IrBinOp op, double lv, double rv, const IrType& ty, const IrType& dest) {
  double l = at_width(lv, ty), r = at_width(rv, ty);
  switch (op) {
    case IrBinOp::Eq:
    case IrBinOp::Lt:
    case IrBinOp::Le:
    case IrBinOp::Gt:
    case IrBinOp::Ge: {
      if (dest.kind != IrTypeKind::I1) return std::nullopt;
      bool out = false;
      compare(op, l, r, out);  // ordered: false when either is NaN
      return bool_result(out, dest);
    }
    case IrBinOp::Ne:
      // Unordered, as `fcmp une`: true when either is NaN.
      if (dest.kind != IrTypeKind::I1) return std::nullopt;
      return bool_result(!(l == r), dest);
    case IrBinOp::Add:
    case IrBinOp::Sub:
    case IrBinOp::Mul:
    case IrBinOp::Div: {
      if (!(dest == ty)) return std::nullopt;
      if (op == IrBinOp::Div && r == 0.0) return std::nullopt;
      double v = op == IrBinOp::Add ? l + r : op == IrBinOp::Sub ? l - r : op == IrBinOp::Mul ? l * r : l / r;
      return float_result(at_width(v, ty), dest);
    }
    case IrBinOp::Rem:
    case IrBinOp::Pow:
    case IrBinOp::And:
    case IrBinOp::Or:
    case IrBinOp::BitAnd:
    case IrBinOp::BitOr:
    case IrBinOp::BitXor:
    case IrBinOp::Shl:
    case IrBinOp::Shr: return std::nullopt;
  }
  VEVEZ_UNREACHABLE("unknown binary operation");
}

std::optional<Operand> fold_bool(IrBinOp op, bool l, bool r, const IrType& ty, const IrType& dest) {
  if (ty.kind != IrTypeKind::I1 || dest.kind != IrTypeKind::I1) return std::nullopt;
  switch (op) {
    case IrBinOp::Eq: return bool_result(l == r, dest);
    case IrBinOp::Ne:
    case IrBinOp::BitXor: return bool_result(l != r, dest);
    case IrBinOp::And:
    case IrBinOp::BitAnd: return bool_result(l && r, dest);
    case IrBinOp::Or:
    case IrBinOp::BitOr: return bool_result(l || r, dest);
    case IrBinOp::Add:
    case IrBinOp::Sub:
    case IrBinOp::Mul:
    case IrBinOp::Div:
    case IrBinOp::Rem:
    case IrBinOp::Pow:
    case IrBinOp::Lt:
    case IrBinOp::Le:
    case IrBinOp::Gt:
    case IrBinOp::Ge:
    case IrBinOp::Shl:
    case IrBinOp::Shr: return std::nullopt;
  }
  VEVEZ_UNREACHABLE("unknown binary operation");
}

// A constant whose kind matches its type's class; anything else stays.
bool well_typed(const ir::TypedConst& c) {
  switch (c.value.kind) {
    case ConstKind::Int: return ir::is_integer_type(c.ty);
    case ConstKind::Float: return ir::is_float_type(c.ty);
    case ConstKind::Bool: return c.ty.kind == IrTypeKind::I1;
    case ConstKind::Char:
    case ConstKind::Str:
    case ConstKind::Null:
    case ConstKind::FunPtr:
    case ConstKind::SizeOf:
    case ConstKind::GlobalPtr:
    case ConstKind::Undef: return false;
  }
  VEVEZ_UNREACHABLE("unknown constant kind");
}

std::optional<Operand> fold_binop(const ir::Body& body, const ir::Inst::BinOp& b) {
  if (!b.dest.is_local() || !b.lhs.is_const() || !b.rhs.is_const()) return std::nullopt;
  const ir::TypedConst& l = b.lhs.constant();
  const ir::TypedConst& r = b.rhs.constant();
  if (!well_typed(l) || !well_typed(r) || l.value.kind != r.value.kind) return std::nullopt;
  const IrType& dest = body.local(b.dest.local).ty;
  IrType ty = ir::promote_types(l.ty, r.ty);
  switch (l.value.kind) {
    case ConstKind::Int: return fold_int(b.op, l.value.int_value, r.value.int_value, ty, dest);
    case ConstKind::Float: return fold_float(b.op, l.value.float_value, r.value.float_value, ty, dest);
    case ConstKind::Bool: return fold_bool(b.op, l.value.bool_value, r.value.bool_value, ty, dest);
    case ConstKind::Char:
    case ConstKind::Str:
    case ConstKind::Null:
    case ConstKind::FunPtr:
    case ConstKind::SizeOf:
    case ConstKind::GlobalPtr:
    case ConstKind::Undef: break;
  }
  VEVEZ_UNREACHABLE("well_typed admitted a constant kind that does not fold");
}

std::optional<Operand> fold_unop(const ir::Body& body, const ir::Inst::UnaryOp& u) {
  if (!u.dest.is_local() || !u.operand.is_const()) return std::nullopt;
  const ir::TypedConst& c = u.operand.constant();
  if (!well_typed(c)) return std::nullopt;
  const IrType& dest = body.local(u.dest.local).ty;
  if (!(dest == c.ty)) return std::nullopt;
  if (c.value.kind == ConstKind::Float) {
    if (u.op != IrUnOp::Neg) return std::nullopt;
    return float_result(-c.value.float_value, dest);
  }
  if (c.value.kind == ConstKind::Bool) {
    if (u.op != IrUnOp::Not) return std::nullopt;
    return bool_result(!c.value.bool_value, dest);
  }
  std::optional<IntType> t = int_type(c.ty);
  if (!t || !t->holds(c.value.int_value)) return std::nullopt;
  UInt128 v = t->bits(c.value.int_value);
  switch (u.op) {
    case IrUnOp::Neg: return int_result(t->value(UInt128(0) - v), dest);
    // Printed as `xor v, 1`: it flips the lowest bit of a wider integer.
    case IrUnOp::Not: return int_result(t->value(v ^ 1), dest);
    case IrUnOp::BitNot: return int_result(t->value(~v), dest);
  }
  VEVEZ_UNREACHABLE("unknown unary operation");
}

// The branch's direction when its condition is a constant `br i1` reads the same way.
std::optional<bool> constant_condition(const Operand& cond) {
  if (!cond.is_const()) return std::nullopt;
  const ir::Const& c = cond.constant().value;
  if (c.kind == ConstKind::Bool) return c.bool_value;
  if (c.kind == ConstKind::Int && (c.int_value == 0 || c.int_value == 1)) return c.int_value == 1;
  return std::nullopt;
}

}  // namespace

FoldCounts const_fold(ir::Body& body) {
  FoldCounts counts;
  for (ir::Block& block : body.blocks) {
    for (ir::Inst& inst : block.insts) {
      std::optional<Operand> folded;
      if (const auto* b = inst.get_if<ir::Inst::BinOp>()) folded = fold_binop(body, *b);
      if (const auto* u = inst.get_if<ir::Inst::UnaryOp>()) folded = fold_unop(body, *u);
      if (!folded) continue;
      ir::Place dest = *inst.dest();
      inst = ir::Inst::Assign{std::move(dest), std::move(*folded)};
      ++counts.insts;
    }
    if (auto* br = std::get_if<ir::Terminator::Branch>(&block.terminator.data)) {
      if (std::optional<bool> taken = constant_condition(br->cond)) {
        block.terminator = ir::Terminator::Jump{*taken ? br->then_bb : br->else_bb};
        ++counts.branches;
      }
    }
  }
  return counts;
}

}  // namespace vevez::opt
