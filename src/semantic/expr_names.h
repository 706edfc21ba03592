#pragma once
// The names an expression reads, shared by the checker (initialisation order,
// flux and watch dependencies) and the lowering.

#include <string>
#include <vector>

#include "parser/ast.h"

namespace vevez {

// Appends to `names`, in order of first occurrence and skipping names it
// already holds, the identifiers the expression reads. It enters the operands
// of Binary, Unary and Cast, a Call's callee (unless it is a plain identifier:
// a called function's own name is not collected) and its arguments, the object
// of Field and OptionalField, the object and index of Index, the elements of
// ArrayLit, the three parts of Conditional and the expression parts of Interp.
// Every other kind adds nothing and is not entered (literals, Assign, MapLit,
// StructLit, Lambda, MatchExpr, Await, Spawn, Try, GenericCall, TypeTest,
// AddressOf, Alloc, PeekUntrack, PostInc, PostDec, EnumPath).
void collect_expr_names(const Expr& expr, std::vector<std::string>& names);

}  // namespace vevez
