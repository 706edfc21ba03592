// Types as written into the checker's Type. No table is consulted for
// existence: an unknown name becomes a named type without an error, and the
// checks that use it decide what to say.

#include <utility>

#include "semantic/check_internal.h"
#include "support/check.h"

namespace vevez {

namespace {

// TypeExprKind 0..18 are Type's first kinds, in the same order.
static_assert(static_cast<int>(TypeExprKind::I8) == Type::I8);
// Four spot checks, at both ends and at two points between, guard the plain cast in
// resolve_written. A kind inserted or moved in just one of the enums would shift the numbers after
// it and fail the build here.
static_assert(static_cast<int>(TypeExprKind::USize) == Type::Usize);
static_assert(static_cast<int>(TypeExprKind::String) == Type::String);
static_assert(static_cast<int>(TypeExprKind::Any) == Type::Any);

// Builtin names are tested before the struct table, so a struct called Task or Json is never
// reached from here.
Type resolve_generic(CheckContext& ctx, const TypeExpr& te) {
  const std::string& name = te.name;
  if (name == "Process") return Type::Process;
  if (name == "Json") return Type::Json;
  if (name == "Channel" || name == "Task") {
    // A bare Channel or Task carries Int. Only the first argument is resolved; later ones are
    // neither looked at nor recorded.
    Type inner = te.args.empty() ? Type(Type::Int) : resolve_type(ctx, te.args[0]);
    return name == "Task" ? Type::task(std::move(inner)) : Type::channel(std::move(inner));
  }
  if (const StructInfo* info = ctx.struct_info(name)) {
    // Binding reports a wrong count itself; a plain struct takes any arguments silently.
    Bindings bindings = bind_struct_type_args(ctx, name, *info, te.args, te.span);
    // The instance name is built from the bindings, so a generic struct's type carries its
    // arguments in its name.
    if (!info->type_params.empty()) return Type::named(generic_instance_name(name, bindings, info->type_params));
  }
  // Reached by a plain struct and by an unknown name alike; the written arguments leave no trace
  // in the type.
  return Type::named(name);
}

OrderedSet name_set(std::span<const std::string> names) {
  OrderedSet set;
  for (const std::string& n : names) set.insert(n);
  return set;
}

// Declared ahead because the two functions recurse into each other: nested parts go back through
// resolve_type, so each resolved part gets its own record.
Type resolve_written(CheckContext& ctx, const TypeExpr& te);

}  // namespace

// The new set replaces the old one instead of adding to it, so outer type parameters are not seen
// while it is in place. An empty list still installs a set, one that matches no name.
TypeParamsScope::TypeParamsScope(CheckContext& ctx, std::span<const std::string> names)
    : ctx_(ctx), saved_(std::exchange(ctx.type_params, name_set(names))) {}

// Inner types are recorded before the type that holds them, as the record is made after the
// recursion returns.
Type resolve_type(CheckContext& ctx, const TypeExpr& te) {
  Type t = resolve_written(ctx, te);
  // The later stages read the resolution instead of resolving the type again.
  record_resolution(ctx, te, t);
  return t;
}

namespace {

Type resolve_written(CheckContext& ctx, const TypeExpr& te) {
  switch (te.kind) {
    case TypeExprKind::I8:
    case TypeExprKind::I16:
    case TypeExprKind::I32:
    case TypeExprKind::I64:
    case TypeExprKind::I128:
    case TypeExprKind::ISize:
    case TypeExprKind::U8:
    case TypeExprKind::U16:
    case TypeExprKind::U32:
    case TypeExprKind::U64:
    case TypeExprKind::U128:
    case TypeExprKind::USize:
    case TypeExprKind::F32:
    case TypeExprKind::F64:
    case TypeExprKind::Bool:
    case TypeExprKind::Char:
    case TypeExprKind::String:
    case TypeExprKind::Void:
    // One cast serves all nineteen kinds, relying on the equal numbering asserted at the top.
    case TypeExprKind::Any: return Type(static_cast<Type::Kind>(te.kind));
    case TypeExprKind::Optional: return Type::optional(resolve_type(ctx, te.inner()));
    case TypeExprKind::Array: return Type::array(resolve_type(ctx, te.inner()));
    case TypeExprKind::Ptr: return Type::ptr(resolve_type(ctx, te.inner()));
    case TypeExprKind::Flux: return Type::flux(resolve_type(ctx, te.inner()));
    case TypeExprKind::Map: {
      // Resolved in its own statement because C++ leaves the order of call arguments open; this
      // way the key's records and errors come before the value's.
      Type key = resolve_type(ctx, te.map_key());
      return Type::map(std::move(key), resolve_type(ctx, te.map_value()));
    }
    case TypeExprKind::Result: {
      Type ok = resolve_type(ctx, te.result_value());
      return Type::result(std::move(ok), resolve_type(ctx, te.result_error()));
    }
    case TypeExprKind::Fun: {
      std::vector<Type> params;
      params.reserve(te.fun_params().size());
      for (const TypeExpr& p : te.fun_params()) params.push_back(resolve_type(ctx, p));
      return Type::fun(std::move(params), resolve_type(ctx, te.fun_ret()));
    }
    case TypeExprKind::Auto: return Type::Unknown;
    case TypeExprKind::Named:
      // Tested before the type parameters, so a parameter named Process or Json cannot hide the
      // builtin.
      if (te.name == "Process") return Type::Process;
      if (te.name == "Json") return Type::Json;
      // The same name gives a param type inside a scope that lists it and a named type elsewhere,
      // so the result depends on the TypeParamsScope in force.
      if (ctx.type_params && ctx.type_params->contains(te.name)) return Type::param(te.name);
      return Type::named(te.name);
    case TypeExprKind::Generic: return resolve_generic(ctx, te);
  }
  // The switch has no default, which lets a compiler warn when a new kind has no case.
  VEVEZ_UNREACHABLE("a written type kind outside the list");
}

}  // namespace

}  // namespace vevez
