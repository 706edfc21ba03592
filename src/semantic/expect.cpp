#include "semantic/check_internal.h"

namespace vevez {

void expect_type(CheckContext& ctx, const Type& expected, const Type& found, Span span) {
  if (found.is_unknown() || expected.is_unknown() || Type::is_assignable(expected, found)) return;
  push_error(ctx, SemanticErrorKind::TypeMismatch{expected, found}, span);
}

void expect_bool(CheckContext& ctx, const Type& ty, Span span) {
  if (ty.is(Type::Bool) || ty.is_unknown()) return;
  push_error(ctx, SemanticErrorKind::TypeMismatch{Type::Bool, ty}, span);
}

}  // namespace vevez
