// Operators, assignments, `++`/`--`, `is`, `as`, `&` and `alloc`: typed from
// the operand types alone; no value is folded.
//
// The operand classes are exact: `any`, <unknown>, optionals and named types
// are neither numeric nor integer, so an arithmetic operand of such a type is
// reported even when it is <unknown>, unless its own check reported why. An
// operator that reports an operand gives <unknown>: one fault, one error.

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "parser/expr_parts.h"
#include "semantic/check_internal.h"
#include "support/check.h"

namespace vevez {

namespace {

using K = SemanticErrorKind;

// The operand rules all expect `int` in their message, whatever the operator.
void report_not_int(CheckContext& ctx, const Type& found, Span span) {
  push_error(ctx, K::TypeMismatch{Type::Int, found}, span);
}

// Whether an error lies inside the span. An operand's own errors are the
// last ones found when its operator looks at it, also in a chain, whose
// links are checked innermost first: the search stops at the first error
// that ends before the operand begins.
bool reported_inside(const CheckContext& ctx, Span span) {
  for (size_t k = ctx.errors.size(); k-- > 0;) {
    const Span& at = ctx.errors[k].span;
    if (at.start >= span.start && at.end <= span.end) return true;
    if (at.end <= span.start) return false;
  }
  return false;
}

Operand check_operand(CheckContext& ctx, const Expr& expr) {
  Type ty = check_expr(ctx, expr);
  const bool failed = ty.is_unknown() && reported_inside(ctx, expr.span);
  return {std::move(ty), failed};
}

// Reports an operand outside the operator's class (numbers, or integers)
// unless it failed already; true when the operand does not fit.
bool misfits(CheckContext& ctx, const Operand& operand, bool integer, Span span) {
  if (integer ? operand.ty.is_integer() : operand.ty.is_numeric()) return false;
  if (!operand.failed) report_not_int(ctx, operand.ty, span);
  return true;
}

Type arithmetic_result(const Type& lhs, const Type& rhs) {
  const auto is_float = [](const Type& t) { return t.is(Type::Float) || t.is(Type::Double); };
  return is_float(lhs) || is_float(rhs) ? Type(Type::Double) : lhs;
}

const Type& strip_optional(const Type& t) { return t.is(Type::Optional) ? t.inner() : t; }

// Constants and flux values are recognised only through a plain name.
void check_writable_name(CheckContext& ctx, const Expr& target, Span span) {
  const IdentExpr* ident = target.get_if<IdentExpr>();
  if (!ident) return;
  const Symbol* sym = ctx.lookup(ident->name);
  if (!sym) return;
  if (sym->is_const) {
    push_error(ctx, K::AssignToConstant{ident->name}, span);
  } else if (sym->is_flux) {
    push_error(ctx, K::AssignToFlux{ident->name}, span);
  }
}

// Whether values of a type have the order that struct comparisons and
// `sort` use: numbers, bools, chars, strings and unit enums, and structs,
// arrays and optionals of such values. A struct already on `seen` counts as
// ordered (it is being looked at). The first field without one is `bad`.
bool has_order(const CheckContext& ctx, const Type& t, std::vector<std::string>& seen, K::UnorderedField& bad) {
  if (t.is_scalar() || t.is(Type::String) || t.is_unknown() || t.is(Type::Param)) return true;
  if (t.is(Type::Optional) || t.is(Type::Array)) return has_order(ctx, t.inner(), seen, bad);
  if (!t.is(Type::Named)) return false;
  if (const EnumInfo* e = ctx.enums.find(t.name())) {
    for (const auto& [variant, payload] : e->variants) {
      if (payload) return false;
    }
    return true;
  }
  std::optional<StructInstance> s = lookup_struct_instance(ctx, t.name());
  if (!s || std::find(seen.begin(), seen.end(), t.name()) != seen.end()) return true;
  seen.push_back(t.name());
  for (const auto& [field, declared] : s->info->fields) {
    Type ft = substitute_instance_type(ctx, declared, s->bindings);
    if (has_order(ctx, ft, seen, bad)) continue;
    // The innermost struct holding the field is the one named.
    if (bad.field.empty()) {
      bad.field = t.name() + "." + field;
      bad.type = std::move(ft);
    }
    return false;
  }
  return true;
}

}  // namespace

void expect_struct_order(CheckContext& ctx, const Type& t, std::string_view use, Span span) {
  if (!t.is(Type::Named) || !lookup_struct_instance(ctx, t.name())) return;
  std::vector<std::string> seen;
  K::UnorderedField bad{std::string(use), "", Type::Unknown};
  if (!has_order(ctx, t, seen, bad)) push_error(ctx, std::move(bad), span);
}

Type binary_result_type(CheckContext& ctx, BinOp op, const Operand& left, const Operand& right, Span span) {
  const Type& lhs = left.ty;
  const Type& rhs = right.ty;
  switch (op) {
    case BinOp::Add:
    case BinOp::Sub:
    case BinOp::Mul:
    case BinOp::Div:
    case BinOp::Mod:
    case BinOp::Pow: {
      // Text joins text; beside an operand that failed, text still reads as a join.
      const bool text_left = lhs.is(Type::String) || left.failed;
      const bool text_right = rhs.is(Type::String) || right.failed;
      if (op == BinOp::Add && text_left && text_right && (lhs.is(Type::String) || rhs.is(Type::String))) {
        return Type::String;
      }
      const bool bad_left = misfits(ctx, left, false, span);
      const bool bad_right = misfits(ctx, right, false, span);
      return bad_left || bad_right ? Type::Unknown : arithmetic_result(lhs, rhs);
    }
    case BinOp::Eq:
    case BinOp::Ne:
    case BinOp::Lt:
    case BinOp::Le:
    case BinOp::Gt:
    case BinOp::Ge: return Type::Bool;
    case BinOp::And:
    case BinOp::Or:
      expect_bool(ctx, lhs, span);
      expect_bool(ctx, rhs, span);
      return Type::Bool;
    case BinOp::Coalesce: {
      // The right side wins only when it is the wider of the two.
      const Type& l = strip_optional(lhs);
      const Type& r = strip_optional(rhs);
      if (Type::is_assignable(r, l) && !Type::is_assignable(l, r) && !r.is_unknown()) return r;
      return l;
    }
    case BinOp::BitAnd:
    case BinOp::BitOr:
    case BinOp::BitXor:
    case BinOp::Shl:
    case BinOp::Shr: return misfits(ctx, left, true, span) ? Type::Unknown : lhs;
    case BinOp::Range:
    case BinOp::RangeInclusive:
      misfits(ctx, left, true, span);
      misfits(ctx, right, true, span);
      return Type::Int;
  }
  VEVEZ_UNREACHABLE("a binary operator outside the list");
}

Type check_binary(CheckContext& ctx, const Expr& expr) {
  const BinaryExpr& b = expr.as<BinaryExpr>();
  // A range stands only as a for loop's bounds; its ends are checked anyway.
  const bool range = b.op == BinOp::Range || b.op == BinOp::RangeInclusive;
  if (range && ctx.for_range != &expr) push_error(ctx, SemanticErrorKind::RangeOutsideFor{}, expr.span);
  if (range) ctx.for_range = nullptr;
  Operand lhs = check_operand(ctx, *b.lhs);
  Operand rhs = check_operand(ctx, *b.rhs);
  constexpr BinOp kComparisons[] = {BinOp::Eq, BinOp::Ne, BinOp::Lt, BinOp::Le, BinOp::Gt, BinOp::Ge};
  if (std::find(std::begin(kComparisons), std::end(kComparisons), b.op) != std::end(kComparisons) && lhs.ty == rhs.ty) {
    expect_struct_order(ctx, lhs.ty, "compared", expr.span);
  }
  return binary_result_type(ctx, b.op, lhs, rhs, expr.span);
}

Type check_unary(CheckContext& ctx, const Expr& expr) {
  const UnaryExpr& u = expr.as<UnaryExpr>();
  Operand operand = check_operand(ctx, *u.operand);
  switch (u.op) {
    case UnaryOp::Neg: return misfits(ctx, operand, false, expr.span) ? Type::Unknown : operand.ty;
    case UnaryOp::Not: expect_bool(ctx, operand.ty, expr.span); return Type::Bool;
    case UnaryOp::BitNot: return misfits(ctx, operand, true, expr.span) ? Type::Unknown : operand.ty;
  }
  VEVEZ_UNREACHABLE("a unary operator outside the list");
}

// The constant and flux checks come before the target and the value are
// checked, so their errors are reported first.
Type check_assign(CheckContext& ctx, const Expr& expr) {
  const AssignExpr& a = expr.as<AssignExpr>();
  if (const IdentExpr* ident = a.target->get_if<IdentExpr>()) {
    record_module_use(ctx, ident->name, a.target->span);
    check_writable_name(ctx, *a.target, expr.span);
  }
  Operand place = check_operand(ctx, *a.target);
  const Type& target = place.ty;
  Type value = check_expr(ctx, *a.value);
  warn_copied_param_write(ctx, *a.target, false, expr.span);
  switch (a.op) {
    case AssignOp::Set:
      if (!fits_place(ctx, target, *a.value)) expect_type(ctx, target, value, expr.span);
      place_value(ctx, *a.value, target);
      break;
    // The value of a compound form is not compared with anything.
    case AssignOp::AddSet:
    case AssignOp::SubSet:
    case AssignOp::MulSet:
    case AssignOp::DivSet:
    case AssignOp::PowSet: misfits(ctx, place, false, expr.span); break;
  }
  return target;
}

Type check_post_step(CheckContext& ctx, const Expr& expr) {
  const Expr& operand =
      expr.kind() == ExprKind::PostInc ? *expr.as<PostIncExpr>().operand : *expr.as<PostDecExpr>().operand;
  Operand checked = check_operand(ctx, operand);
  misfits(ctx, checked, false, expr.span);
  check_writable_name(ctx, operand, expr.span);
  warn_copied_param_write(ctx, operand, false, expr.span);
  return checked.ty;
}

// Only an `any` value can be tested, against a type an `any` can hold or
// against void (`is null`).
Type check_type_test(CheckContext& ctx, const Expr& expr) {
  const TypeTestExpr& t = expr.as<TypeTestExpr>();
  Type value = check_expr(ctx, *t.operand);
  Type tested = resolve_type(ctx, t.ty);
  if (value.is(Type::Any) || value.is_unknown()) {
    if (!tested.is(Type::Void) && (!is_any_compatible(tested) || tested.is(Type::Any))) {
      push_error(ctx, K::TypeMismatch{Type::Any, std::move(tested)}, t.ty.span);
    }
  } else {
    push_error(ctx, K::TypeMismatch{Type::Any, std::move(value)}, t.operand->span);
  }
  return Type::Bool;
}

// Casts convert between scalars, box into `any` and unbox an `any` into a
// type it can hold.
Type check_cast(CheckContext& ctx, const Expr& expr) {
  const CastExpr& c = expr.as<CastExpr>();
  Type value = check_expr(ctx, *c.operand);
  Type target = resolve_type(ctx, c.ty);
  bool fits;
  if (target.is(Type::Any)) {
    fits = is_any_compatible(value);
  } else if (!value.is(Type::Any)) {
    fits = value.is_unknown() || target.is_unknown() || (value.is_scalar() && target.is_scalar());
  } else {
    fits = target.is_unknown() || is_any_compatible(target);
  }
  if (!fits) push_error(ctx, K::TypeMismatch{target, std::move(value)}, expr.span);
  return target;
}

Type check_address_of(CheckContext& ctx, const Expr& expr) {
  const Expr& operand = *expr.as<AddressOfExpr>().operand;
  Type ty = check_expr(ctx, operand);
  // Only a variable, a field or an element has an address.
  constexpr ExprKinds kPlaces{ExprKind::Ident, ExprKind::Field, ExprKind::Index};
  if (!kPlaces.contains(operand.kind())) push_error(ctx, K::AddressOfValue{}, expr.span);
  return Type::ptr(std::move(ty));
}

Type check_alloc(CheckContext& ctx, const Expr& expr) {
  const AllocExpr& a = expr.as<AllocExpr>();
  Type count = check_expr(ctx, *a.count);
  expect_type(ctx, Type::Long, count, a.count->span);
  if (ctx.unsafe_depth == 0) push_error(ctx, K::UnsafeRequired{"`alloc`"}, expr.span);
  return Type::ptr(resolve_type(ctx, a.ty));
}

}  // namespace vevez
