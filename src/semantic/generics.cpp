// Generic functions and structs get their types without any code being
// instantiated: arguments bind type parameters, instance names encode their
// bindings, and the model intrinsics are typed from their one type argument.

#include <algorithm>

#include "semantic/check_internal.h"
#include "support/check.h"

namespace vevez {

namespace {

// When the declared type is an instance of a generic struct written with type
// parameters and the argument an instance of the same struct, binds their
// parts pairwise and answers true; otherwise binds nothing.
bool bind_instance_args(CheckContext& ctx, const Type& declared, const Type& arg, Bindings& bindings, Span span) {
  if (declared.name().find("__") == std::string::npos) return false;
  std::optional<StructInstance> d = lookup_struct_instance(ctx, declared.name());
  if (!d ||
      std::none_of(d->bindings.begin(), d->bindings.end(), [](const auto& b) { return mentions_param(b.second); })) {
    return false;
  }
  std::optional<StructInstance> a = lookup_struct_instance(ctx, arg.name());
  if (!a || a->info != d->info) return false;
  for (const std::string& param : d->info->type_params) {
    const Type* dp = d->bindings.find(param);
    const Type* ap = a->bindings.find(param);
    if (dp && ap) bind_generic_arg(ctx, *dp, *ap, bindings, span);
  }
  return true;
}

}  // namespace

void bind_generic_arg(CheckContext& ctx, const Type& declared, const Type& arg, Bindings& bindings, Span span) {
  const Type* d = &declared;
  const Type* a = &arg;
  for (;;) {
    switch (d->kind()) {
      case Type::Optional:
        // A `T?` parameter binds T to a plain argument's type as well.
        if (a->is(Type::Optional)) a = &a->inner();
        d = &d->inner();
        continue;
      case Type::Array:
        if (!a->is(Type::Array)) break;
        d = &d->inner();
        a = &a->inner();
        continue;
      case Type::Result:
        if (!a->is(Type::Result)) break;
        bind_generic_arg(ctx, d->ok(), a->ok(), bindings, span);
        d = &d->error();
        a = &a->error();
        continue;
      case Type::Named:
        // `Box<T>` against a `Box<int>`: the instances' own bindings pair up,
        // else a generic struct could never be passed to a generic function.
        if (a->is(Type::Named) && bind_instance_args(ctx, *d, *a, bindings, span)) return;
        break;
      case Type::Fun:
        // `fun(T): U` against a lambda or function value: its parameter and
        // result types bind what they stand in place of.
        if (!a->is(Type::Fun) || a->fun_params().size() != d->fun_params().size()) break;
        if (!mentions_param(*d)) break;
        for (size_t i = 0; i < d->fun_params().size(); ++i) {
          bind_generic_arg(ctx, d->fun_params()[i], a->fun_params()[i], bindings, span);
        }
        d = &d->fun_ret();
        a = &a->fun_ret();
        continue;
      case Type::Map:
        if (!a->is(Type::Map) || !mentions_param(*d)) break;
        bind_generic_arg(ctx, d->key(), a->key(), bindings, span);
        d = &d->value();
        a = &a->value();
        continue;
      case Type::Ptr:
      case Type::Flux:
      case Type::Task:
      case Type::Channel:
        if (a->kind() != d->kind() || !mentions_param(*d)) break;
        d = &d->inner();
        a = &a->inner();
        continue;
      case Type::Param:
        if (const Type* bound = bindings.find(d->name())) {
          expect_type(ctx, *bound, *a, span);
        } else {
          bindings.insert(d->name(), *a);
        }
        return;
      // Not looked into: a parameter inside these binds nothing.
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
      case Type::String:
      case Type::Void:
      case Type::Any:
      case Type::Json:
      case Type::Process:
      case Type::Unknown: break;
    }
    expect_type(ctx, *d, *a, span);
    return;
  }
}

Bindings bind_struct_type_args(CheckContext& ctx, std::string_view struct_name, const StructInfo& info,
                               std::span<const TypeExpr> type_args, Span span) {
  Bindings bindings;
  const size_t n = info.type_params.size();
  if (n == 0) return bindings;
  const size_t w = type_args.size();
  if (w != n) {
    push_error(
        ctx,
        SemanticErrorKind::TypeMismatch{Type::named(std::string(struct_name) + "<" + std::to_string(n) + " args>"),
                                        Type::named(std::to_string(w) + " type args")},
        span);
    if (w == 0) return bindings;
  }
  for (size_t i = 0; i < std::min(w, n); ++i) bindings.insert(info.type_params[i], resolve_type(ctx, type_args[i]));
  return bindings;
}

namespace {

enum class Intrinsic : uint8_t { RowTo, ToMap, ToRow, KeyOf, SetKey, TableOf, Validate, ColumnsOf, SoftDeletes };

struct IntrinsicInfo {
  std::string_view name;
  Intrinsic which;
  size_t arg_count;
};

constexpr IntrinsicInfo kIntrinsics[] = {
    {"__row_to", Intrinsic::RowTo, 1},
    {"__to_map", Intrinsic::ToMap, 1},
    {"__to_row", Intrinsic::ToRow, 1},
    {"__key_of", Intrinsic::KeyOf, 1},
    {"__set_key", Intrinsic::SetKey, 2},
    {"__table_of", Intrinsic::TableOf, 0},
    {"__validate", Intrinsic::Validate, 1},
    {"__columns_of", Intrinsic::ColumnsOf, 0},
    {"__soft_deletes", Intrinsic::SoftDeletes, 0},
};

// The type argument i is checked against.
Type intrinsic_arg_type(Intrinsic which, size_t i, const Type& t) {
  if (which == Intrinsic::RowTo && i == 0) return Type::named("Row");
  if (which == Intrinsic::SetKey && i == 1) return Type::Long;
  return t;
}

Type intrinsic_result(Intrinsic which, const Type& t) {
  switch (which) {
    case Intrinsic::RowTo: return t;
    case Intrinsic::ToMap:
    case Intrinsic::ToRow: return Type::map(Type::String, Type::Any);
    case Intrinsic::KeyOf: return Type::Long;
    case Intrinsic::SetKey: return Type::Void;
    case Intrinsic::TableOf: return Type::String;
    case Intrinsic::Validate:
    case Intrinsic::ColumnsOf: return Type::array(Type::String);
    case Intrinsic::SoftDeletes: return Type::Bool;
  }
  VEVEZ_UNREACHABLE("an intrinsic outside the list");
}

}  // namespace

std::optional<Type> check_model_intrinsic(CheckContext& ctx, std::string_view name, std::span<const Type> type_args,
                                          std::span<const Expr> args, Span call_span) {
  const IntrinsicInfo* info = nullptr;
  for (const IntrinsicInfo& i : kIntrinsics) {
    if (i.name == name) info = &i;
  }
  if (!info) return std::nullopt;
  if (type_args.size() != 1) {
    push_error(ctx, SemanticErrorKind::ArgumentCount{1, type_args.size()}, call_span);
    return Type(Type::Unknown);
  }
  const Type& t = type_args[0];
  if (!t.is(Type::Named) && !t.is(Type::Param)) {
    push_error(ctx, SemanticErrorKind::TypeMismatch{Type::named("a struct"), t}, call_span);
  }
  if (args.size() != info->arg_count) {
    push_error(ctx, SemanticErrorKind::ArgumentCount{info->arg_count, args.size()}, call_span);
  }
  for (size_t i = 0; i < args.size(); ++i) {
    Type found = check_expr(ctx, args[i]);
    expect_type(ctx, intrinsic_arg_type(info->which, i, t), found, args[i].span);
  }
  return intrinsic_result(info->which, t);
}

}  // namespace vevez
