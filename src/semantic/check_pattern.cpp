// The binding of a match arm's pattern. Bindings are constants: an arm cannot
// assign to what it matched.

#include <utility>

#include "semantic/check_internal.h"

namespace vevez {

namespace {

using K = SemanticErrorKind;

void bind(CheckContext& ctx, const std::string& name, Type ty) {
  ctx.declare(Symbol{name, std::move(ty), true, false});
}

Type payload_or_unknown(const std::optional<Type>* payload) {
  return payload && *payload ? **payload : Type(Type::Unknown);
}

// The variant name is compared whole: "Color.Red" matches no variant.
Type variant_binding_type(const CheckContext& ctx, const std::string& variant, const Type& scrutinee) {
  if (variant == "Ok") return scrutinee.is(Type::Result) ? scrutinee.ok() : Type(Type::Unknown);
  if (variant == "Err") return scrutinee.is(Type::Result) ? scrutinee.error() : Type(Type::String);
  if (scrutinee.is(Type::Named)) {
    const EnumInfo* info = ctx.enums.find(scrutinee.name());
    return payload_or_unknown(info ? info->variants.find(variant) : nullptr);
  }
  // Without a named scrutinee the first enum that has such a variant decides.
  for (const auto& [name, info] : ctx.enums) {
    if (const std::optional<Type>* payload = info.variants.find(variant)) return payload_or_unknown(payload);
  }
  return Type::Unknown;
}

// What an any-value can hold; unlike is_any_compatible, not `any` itself.
bool any_can_hold(const Type& t) { return is_any_compatible(t) && !t.is(Type::Any); }

}  // namespace

void check_match_pattern(CheckContext& ctx, const MatchArm& arm, const Type& scrutinee, Span body_span) {
  const Pattern& pattern = arm.pattern;
  switch (pattern.kind()) {
    case PatternKind::Wildcard:
    case PatternKind::Value: return;
    case PatternKind::Name: {
      const std::string& name = pattern.as<NamePattern>().name;
      if (name != "_") bind(ctx, name, scrutinee);
      return;
    }
    case PatternKind::Variant: {
      const VariantPattern& v = pattern.as<VariantPattern>();
      if (v.binding) bind(ctx, *v.binding, variant_binding_type(ctx, v.name, scrutinee));
      return;
    }
    case PatternKind::Typed: {
      const TypedPattern& t = pattern.as<TypedPattern>();
      Type ty = resolve_type(ctx, t.ty);
      if (scrutinee.is(Type::Any) || scrutinee.is_unknown()) {
        if (!any_can_hold(ty)) push_error(ctx, K::TypeMismatch{Type::Any, ty}, t.ty.span);
      } else {
        push_error(ctx, K::TypeMismatch{Type::Any, scrutinee}, body_span);
      }
      if (t.binding) bind(ctx, *t.binding, std::move(ty));
      return;
    }
  }
}

}  // namespace vevez
