/*
 * Classifies IR types by kind and settles which type an operator's operands meet in and which type
 * its result has. A comparison yields I1 whatever its operands are; other operators take the
 * promoted operand type, which rests on the classification and the widths here.
 */
#include "ir/lower/ir_types.h"

#include "support/check.h"

namespace vevez::ir::lowering {

// A range test on the enum: the integer kinds must stay contiguous from I1 to U128, and I1 counts
// as an integer.
bool is_integer(const IrType& t) { return t.kind >= IrTypeKind::I1 && t.kind <= IrTypeKind::U128; }
bool is_float(const IrType& t) { return t.is(IrTypeKind::F32) || t.is(IrTypeKind::F64); }

uint32_t bit_width(const IrType& t) {
  switch (t.kind) {
    case IrTypeKind::I1: return 1;
    case IrTypeKind::I8:
    case IrTypeKind::U8: return 8;
    case IrTypeKind::I16:
    case IrTypeKind::U16: return 16;
    case IrTypeKind::I32:
    case IrTypeKind::U32:
    case IrTypeKind::F32: return 32;
    case IrTypeKind::I64:
    case IrTypeKind::U64:
    case IrTypeKind::F64:
    case IrTypeKind::Ptr: return 64;
    case IrTypeKind::I128:
    case IrTypeKind::U128: return 128;
    case IrTypeKind::Void:
    case IrTypeKind::Array:
    case IrTypeKind::Struct:
    case IrTypeKind::Fun:
    case IrTypeKind::Never: return 0;
  }
  VEVEZ_UNREACHABLE("IR type kind");
}

IrType promote(const IrType& a, const IrType& b) {
  if (a == b && (is_integer(a) || is_float(a))) return a;
  if (is_float(a)) {
    if (is_float(b)) return a.is(IrTypeKind::F64) || b.is(IrTypeKind::F64) ? IrType::f64() : IrType::f32();
    return a;
  }
  // A float wins over an integer whatever the widths: I64 with F32 gives F32.
  if (is_float(b)) return b;
  if (!is_integer(a)) return is_integer(b) ? b : a;
  if (!is_integer(b)) return a;
  // A tie keeps the left type, so I32 with U32 gives I32 and U32 with I32 gives U32.
  return bit_width(b) > bit_width(a) ? b : a;
}

IrType binop_result(IrBinOp op, const IrType& lhs, const IrType& rhs) {
  if (is_comparison(op)) return IrType::i1();
  return promote(lhs, rhs);
}

}  // namespace vevez::ir::lowering
