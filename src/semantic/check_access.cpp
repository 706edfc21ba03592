// Field access (`.` and `?.`) and indexing. Method calls go through check_call.

#include "semantic/check_internal.h"

namespace vevez {

namespace {

bool is_length_name(std::string_view name) { return name == "len" || name == "length"; }

// Narrower than the builtin `len`, which also takes channels and Json values; on those, `.len`
// without a call is typed Unknown by check_field.
bool has_length(const Type& t) { return t.is(Type::String) || t.is(Type::Array) || t.is(Type::Map); }

}  // namespace

// Returning Unknown keeps one missing field from causing more errors: check_index, for instance,
// stays silent on an Unknown base.
Type report_missing_field(CheckContext& ctx, std::string_view type_name, std::string_view field,
                          const Expr& field_expr) {
  push_error(ctx, SemanticErrorKind::NoField{std::string(type_name), std::string(field)}, field_expr.span);
  return Type::Unknown;
}

// Only a known struct without the field is an error; a subject that is no struct, or has no
// instance, gives Unknown silently.
Type check_field(CheckContext& ctx, const Expr& expr) {
  const FieldExpr& f = expr.as<FieldExpr>();
  Type object = check_expr(ctx, *f.object);
  if (is_length_name(f.name) && has_length(object)) return Type::Long;

  // One level of optional is looked through, so `p.x` on a `Point?` still names Point's field.
  const Type* subject = &object;
  // `subject` points into `object`, so `object` must not be moved from or reassigned before the
  // last use below.
  if (object.is(Type::Optional) && object.inner().is(Type::Named)) subject = &object.inner();
  if (!subject->is(Type::Named)) return Type::Unknown;

  std::optional<StructInstance> instance = lookup_struct_instance(ctx, subject->name());
  if (!instance) return Type::Unknown;
  if (const Type* declared = instance->info->fields.find(f.name)) {
    // The declared type may name the struct's parameters: a field declared `T` on an instance
    // binding T to Int is answered as Int.
    return substitute_instance_type(ctx, *declared, instance->bindings);
  }
  return report_missing_field(ctx, subject->name(), f.name, expr);
}

// The result is optional on every path, and nothing is reported here: a field that is not found
// gives an optional of Unknown.
Type check_optional_field(CheckContext& ctx, const Expr& expr) {
  const OptionalFieldExpr& f = expr.as<OptionalFieldExpr>();
  Type object = check_expr(ctx, *f.object);
  const Type& inner = (object.is(Type::Optional) || object.is(Type::Ptr)) ? object.inner() : object;

  Type field = Type::Unknown;
  if (inner.is(Type::String)) {
    if (is_length_name(f.name)) field = Type::Long;
  } else if (inner.is(Type::Named)) {
    // The plain struct table, not the instance lookup: an instance's field keeps its parameter type.
    if (const StructInfo* info = ctx.struct_info(inner.name())) {
      if (const Type* declared = info->fields.find(f.name)) field = *declared;
    }
  }
  return Type::optional(std::move(field));
}

// Both operands are checked before the base's kind is looked at, so errors inside the index show
// up even when the base cannot be indexed.
Type check_index(CheckContext& ctx, const Expr& expr) {
  const IndexExpr& ix = expr.as<IndexExpr>();
  Type base = check_expr(ctx, *ix.object);
  Type index = check_expr(ctx, *ix.index);
  const Span index_span = ix.index->span;

  // There is no default case, so a compiler that warns about unhandled enumerators points here
  // when a kind is added.
  switch (base.kind()) {
    case Type::Array:
      // Any integer type will do, though the message names Int. The element type is returned even
      // after a mismatch, so the enclosing expression is still checked.
      if (!index.is_integer()) push_error(ctx, SemanticErrorKind::TypeMismatch{Type::Int, index}, index_span);
      return base.inner();
    case Type::Map: expect_type(ctx, base.key(), index, index_span); return base.value();
    case Type::Ptr:
      if (!index.is_integer()) push_error(ctx, SemanticErrorKind::TypeMismatch{Type::Int, index}, index_span);
      // These checks do not exclude each other: a string index into a pointer outside unsafe code
      // reports both the index and the missing unsafe.
      if (ctx.unsafe_depth == 0)
        push_error(ctx, SemanticErrorKind::UnsafeRequired{"reading through a pointer"}, expr.span);
      // A void pointer has no element type to answer with.
      if (base.inner().is(Type::Void)) {
        push_error(ctx, SemanticErrorKind::NotIndexable{base}, expr.span);
        return Type::Unknown;
      }
      return base.inner();
    case Type::I8:
    case Type::I16:
    case Type::Int:
    case Type::Long:
    case Type::I128:
    case Type::Isize:
    case Type::Byte:
    case Type::Short:
    case Type::Uint:
    case Type::Ulong:
    case Type::U128:
    case Type::Usize:
    case Type::Float:
    case Type::Double:
    case Type::Bool:
    case Type::Char:
    // Strings have a length but no indexing: `s[0]` ends in NotIndexable.
    case Type::String:
    case Type::Void:
    case Type::Any:
    case Type::Optional:
    case Type::Flux:
    case Type::Fun:
    case Type::Result:
    case Type::Named:
    case Type::Param:
    case Type::Task:
    case Type::Channel:
    case Type::Json:
    case Type::Process: break;
    // What failed to check was reported where it failed: nothing more here.
    case Type::Unknown: return Type::Unknown;
  }
  push_error(ctx, SemanticErrorKind::NotIndexable{std::move(base)}, expr.span);
  return Type::Unknown;
}

}  // namespace vevez
