#include <algorithm>

#include "semantic/check_internal.h"

namespace vevez {

void expect_type(CheckContext& ctx, const Type& expected, const Type& found, Span span) {
  if (found.is_unknown() || expected.is_unknown() || Type::is_assignable(expected, found)) return;
  push_error(ctx, SemanticErrorKind::TypeMismatch{expected, found}, span);
}

namespace {

// Whether a type parameter itself occurs in the type (a struct instance's
// name does not count).
bool names_type_param(const Type& t) {
  if (t.is(Type::Param)) return true;
  for (const Type& part : t.parts()) {
    if (names_type_param(part)) return true;
  }
  return false;
}

}  // namespace

bool fits_place(const CheckContext& ctx, const Type& expected, const Expr& value) {
  const Type& found = ctx.facts.type_of(value);
  if (Type::is_assignable(expected, found)) return true;
  // A literal's own type is that of its elements alone; at a place it is built
  // with the place's element type, so `long[][] g = [[1]]` holds longs.
  const Type& want = expected.is(Type::Optional) ? expected.inner() : expected;
  if (const ArrayLitExpr* array = value.get_if<ArrayLitExpr>()) {
    if (!want.is(Type::Array)) return false;
    return std::all_of(array->elements.begin(), array->elements.end(),
                       [&](const Expr& element) { return fits_place(ctx, want.inner(), element); });
  }
  if (const MapLitExpr* map = value.get_if<MapLitExpr>()) {
    if (!want.is(Type::Map)) return false;
    return std::all_of(map->entries.begin(), map->entries.end(), [&](const MapEntry& entry) {
      return Type::is_assignable(want.key(), ctx.facts.type_of(entry.key)) &&
             fits_place(ctx, want.value(), entry.value);
    });
  }
  return false;
}

void place_value(CheckContext& ctx, const Expr& value, const Type& expected) {
  // A generic template's place may name its parameters: each instance's
  // lowering reads them as what they are bound to there. Not a map's: its
  // layout is chosen from its key and value types before any binding.
  if (ctx.folding_imports || expected.is_unknown()) return;
  // An optional array or map is built as the array or map it holds.
  const Type& want = expected.is(Type::Optional) ? expected.inner() : expected;
  if (!fits_place(ctx, want, value)) return;
  if (const ArrayLitExpr* array = value.get_if<ArrayLitExpr>()) {
    if (!want.is(Type::Array)) return;
    ctx.facts.record_placed_type(value, want);
    for (const Expr& element : array->elements) place_value(ctx, element, want.inner());
  } else if (const MapLitExpr* map = value.get_if<MapLitExpr>()) {
    if (!want.is(Type::Map) || names_type_param(want)) return;
    ctx.facts.record_placed_type(value, want);
    for (const MapEntry& entry : map->entries) place_value(ctx, entry.value, want.value());
  } else if (const CallExpr* call = value.get_if<CallExpr>()) {
    const CallFact* fact = ctx.facts.call_of(value);
    const IdentExpr* callee = call->callee->get_if<IdentExpr>();
    if (want.is(Type::Result) && fact && fact->callee == Callee::Shortcut && callee && callee->name == "Ok") {
      ctx.facts.record_placed_type(value, want);
    }
  }
}

void expect_placed(CheckContext& ctx, const Type& expected, const Type& found, const Expr& value) {
  if (!fits_place(ctx, expected, value)) expect_type(ctx, expected, found, value.span);
  place_value(ctx, value, expected);
}

void expect_bool(CheckContext& ctx, const Type& ty, Span span) {
  if (ty.is(Type::Bool) || ty.is_unknown()) return;
  push_error(ctx, SemanticErrorKind::TypeMismatch{Type::Bool, ty}, span);
}

}  // namespace vevez
