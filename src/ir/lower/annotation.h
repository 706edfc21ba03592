#pragma once
// Types as written in source, as the lowering reads them: into the checker's
// Type (its own conversion: generic uses name their instance, and type
// parameters are plain names here), and from there into IR types.

#include <vector>

#include "ir/ir_type.h"
#include "parser/ast.h"
#include "semantic/types.h"

namespace vevez::ir {

Type type_from_annotation(const TypeExpr& te);
// lower_type of type_from_annotation: the plain IR type.
IrType annotation_ir_type(const TypeExpr& te);
std::vector<IrType> param_ir_types(const std::vector<Param>& params);

}  // namespace vevez::ir
