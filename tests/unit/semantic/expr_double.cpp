// Stands in for the expression checker, which its own file builds, so that
// collection, the model intrinsics, member access, literals and calls can be
// tested on their own: literals and names follow the expression rules for
// those kinds, the access, literal and call kinds go to their real checks, and
// a spawn names the body its call runs.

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
    case ExprKind::Call: return check_call(ctx, expr);
    case ExprKind::Field: return check_field(ctx, expr);
    case ExprKind::OptionalField: return check_optional_field(ctx, expr);
    case ExprKind::Index: return check_index(ctx, expr);
    case ExprKind::ArrayLit: return check_array_lit(ctx, expr);
    case ExprKind::MapLit: return check_map_lit(ctx, expr);
    case ExprKind::StructLit: return check_struct_lit(ctx, expr);
    case ExprKind::Spawn: {
      CheckedCall checked = check_call_naming_body(ctx, *expr.as<SpawnExpr>().call);
      if (checked.body) {
        ctx.spawn_sites.push_back(
            SpawnSite{*checked.body, ctx.current_function ? ctx.current_function->name : std::string(), expr.span});
      }
      return Type::task(std::move(checked.ty));
    }
    default: return Type::Unknown;
  }
}

}  // namespace vevez
