#pragma once
// The small type rules the lowering applies to operands: numeric promotion and
// the result type of a binary operator.

#include "ir/inst.h"
#include "ir/ir_type.h"

namespace vevez::ir::lowering {

bool is_integer(const IrType& t);  // I1 to U128
bool is_float(const IrType& t);
uint32_t bit_width(const IrType& t);
IrType promote(const IrType& a, const IrType& b);
IrType binop_result(IrBinOp op, const IrType& lhs, const IrType& rhs);

}  // namespace vevez::ir::lowering
