#pragma once
// The IR type of a checker type.

#include "ir/ir_type.h"
#include "semantic/types.h"

namespace vevez::ir {

IrType lower_type(const Type& t);

}  // namespace vevez::ir
