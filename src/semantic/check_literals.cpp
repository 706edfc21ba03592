// Array, map and struct literals. Element and value types agree with the first
// one, except that a literal of mixed scalars becomes one of `any` and one of
// numbers takes the widest of them.

#include <algorithm>
#include <span>

#include "semantic/check_internal.h"

namespace vevez {

namespace {

// Mixed (or partly undetermined) scalars make an `any` collection without a report.
bool becomes_any(std::span<const Type> types) {
  const Type& first = types.front();
  const bool mixed_or_unknown = has_unassignable(types, first) ||
                                std::any_of(types.begin(), types.end(), [](const Type& t) { return t.is_unknown(); });
  return mixed_or_unknown && std::all_of(types.begin(), types.end(), is_any_compatible);
}

// The element type that holds every element of a literal whose elements all
// agree with the first: the widest of its integer types (`[1, 5000000000]` is
// a `long[]`), a double among floats; the first element's type otherwise.
Type widest_element(std::span<const Type> types) {
  Type out = types.front();
  for (const Type& t : types.subspan(1)) {
    if (out.is_integer() && t.is_integer() && int_bit_width(t) > int_bit_width(out)) out = t;
    if (out.is(Type::Float) && t.is(Type::Double)) out = t;
  }
  return out;
}

}  // namespace

Type check_array_lit(CheckContext& ctx, const Expr& expr) {
  std::span<const Expr> elements = expr.as<ArrayLitExpr>().elements;
  if (elements.empty()) return Type::array(Type::Unknown);

  std::vector<Type> types;
  types.reserve(elements.size());
  for (const Expr& e : elements) types.push_back(check_expr(ctx, e));

  if (becomes_any(types)) return Type::array(Type::Any);
  for (size_t i = 1; i < types.size(); ++i) expect_type(ctx, types[0], types[i], elements[i].span);
  return Type::array(widest_element(types));
}

Type check_map_lit(CheckContext& ctx, const Expr& expr) {
  const std::vector<MapEntry>& entries = expr.as<MapLitExpr>().entries;
  if (entries.empty()) return Type::map(Type::Unknown, Type::Unknown);

  Type key0 = check_expr(ctx, entries[0].key);
  std::vector<Type> values;
  values.reserve(entries.size());
  values.push_back(check_expr(ctx, entries[0].value));
  for (size_t i = 1; i < entries.size(); ++i) {
    Type key = check_expr(ctx, entries[i].key);
    values.push_back(check_expr(ctx, entries[i].value));
    expect_type(ctx, key0, key, entries[i].key.span);
  }

  if (becomes_any(values)) return Type::map(std::move(key0), Type::Any);
  for (size_t i = 1; i < values.size(); ++i) expect_type(ctx, values[0], values[i], entries[i].value.span);
  return Type::map(std::move(key0), widest_element(values));
}

Type check_struct_lit(CheckContext& ctx, const Expr& expr) {
  const StructLitExpr& lit = expr.as<StructLitExpr>();
  // Valid for the whole literal: checking the values adds no struct.
  const StructInfo* info = ctx.struct_info(lit.name);
  if (!info) {
    push_error(ctx, SemanticErrorKind::UndefinedType{lit.name}, expr.span);
    return Type::Unknown;
  }

  Bindings bindings = bind_struct_type_args(ctx, lit.name, *info, lit.type_args, expr.span);
  std::string type_name = bindings.empty() ? lit.name : generic_instance_name(lit.name, bindings, info->type_params);

  for (const FieldInit& init : lit.fields) {
    const Type* declared = info->fields.find(init.name);
    if (!declared) {
      // The value of an unknown field is left unchecked.
      push_error(ctx, SemanticErrorKind::NoField{lit.name, init.name}, expr.span);
      continue;
    }
    Type expected = substitute_instance_type(ctx, *declared, bindings);
    Type found = check_expr(ctx, init.value);
    // A field initialiser carries no span of its own; its value's stands for it.
    expect_placed(ctx, expected, found, init.value);
  }
  return Type::named(std::move(type_name));
}

}  // namespace vevez
