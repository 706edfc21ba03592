// Stands in for the expression checker, which its own file builds, so that
// collection and the model intrinsics can be tested on their own: literals and
// names only, following the expression rules for those kinds.

#include <limits>

#include "semantic/check_internal.h"

namespace vevez {

Type check_expr(CheckContext& ctx, const Expr& expr) {
  switch (expr.kind()) {
    case ExprKind::IntLit: {
      int64_t v = expr.as<IntLitExpr>().value;
      return v <= std::numeric_limits<int32_t>::max() ? Type::Int : Type::Long;
    }
    case ExprKind::FloatLit: return Type::Double;
    case ExprKind::BoolLit: return Type::Bool;
    case ExprKind::StringLit: return Type::String;
    case ExprKind::CharLit: return Type::Char;
    case ExprKind::Ident: {
      const std::string& name = expr.as<IdentExpr>().name;
      if (const Symbol* s = ctx.lookup(name)) {
        record_used_name(ctx, name);
        return s->ty;
      }
      if (const FunSig* f = ctx.functions.find(name)) return Type::fun(f->params, f->ret);
      push_error(ctx, SemanticErrorKind::UndefinedVariable{name}, expr.span);
      return Type::Unknown;
    }
    default: return Type::Unknown;
  }
}

}  // namespace vevez
