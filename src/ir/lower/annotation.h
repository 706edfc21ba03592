#pragma once
// Types as written in source into the checker's Type, for the written types
// no check resolved: the lowering's own stand-ins. Every other written type
// is read as the checker resolved it (ModuleLowerer::written_type).

#include "parser/ast.h"
#include "semantic/types.h"

namespace vevez::ir {

Type type_from_annotation(const TypeExpr& te);

}  // namespace vevez::ir
