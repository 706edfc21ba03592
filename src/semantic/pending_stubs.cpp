// TEMPORARY. Minimal stand-ins for checker operations that other branches
// implement, so that this branch links and its unit tests run. Each block is
// deleted when the real operation lands on main; nothing here is the checker.

#include <cstdint>

#include "semantic/check_internal.h"

namespace vevez {

// ---- replaced when issue 7 (Checker I: resolve.cpp, generics.cpp, name_graphs.cpp) lands ----

Type resolve_type(CheckContext& ctx, const TypeExpr& te) {
  const int kind = static_cast<int>(te.kind);
  if (kind <= static_cast<int>(TypeExprKind::Any)) return Type(static_cast<Type::Kind>(kind));
  switch (te.kind) {
    case TypeExprKind::Optional: return Type::optional(resolve_type(ctx, te.inner()));
    case TypeExprKind::Array: return Type::array(resolve_type(ctx, te.inner()));
    case TypeExprKind::Ptr: return Type::ptr(resolve_type(ctx, te.inner()));
    case TypeExprKind::Flux: return Type::flux(resolve_type(ctx, te.inner()));
    case TypeExprKind::Map: return Type::map(resolve_type(ctx, te.map_key()), resolve_type(ctx, te.map_value()));
    case TypeExprKind::Result:
      return Type::result(resolve_type(ctx, te.result_value()), resolve_type(ctx, te.result_error()));
    case TypeExprKind::Fun: {
      std::vector<Type> params;
      for (const TypeExpr& p : te.fun_params()) params.push_back(resolve_type(ctx, p));
      return Type::fun(std::move(params), resolve_type(ctx, te.fun_ret()));
    }
    case TypeExprKind::Auto: return Type::Unknown;
    case TypeExprKind::Named:
      if (te.name == "Json") return Type::Json;
      if (te.name == "Process") return Type::Process;
      if (ctx.type_params && ctx.type_params->contains(te.name)) return Type::param(te.name);
      return Type::named(te.name);
    case TypeExprKind::Generic:
      if (const StructInfo* info = ctx.struct_info(te.name); info && !info->type_params.empty()) {
        Bindings b = bind_struct_type_args(ctx, te.name, *info, te.args, te.span);
        return Type::named(generic_instance_name(te.name, b, info->type_params));
      }
      return Type::named(te.name);
    default: return Type::Unknown;
  }
}

void bind_generic_arg(CheckContext& ctx, const Type& declared, const Type& arg, Bindings& bindings, Span span) {
  if (declared.is(Type::Optional)) {
    bind_generic_arg(ctx, declared.inner(), arg.is(Type::Optional) ? arg.inner() : arg, bindings, span);
    return;
  }
  if (declared.is(Type::Array) && arg.is(Type::Array)) {
    bind_generic_arg(ctx, declared.inner(), arg.inner(), bindings, span);
    return;
  }
  if (declared.is(Type::Param)) {
    if (const Type* bound = bindings.find(declared.name())) {
      expect_type(ctx, *bound, arg, span);
    } else {
      bindings.insert(declared.name(), arg);
    }
    return;
  }
  if (declared.is(Type::Map)) return;
  expect_type(ctx, declared, arg, span);
}

Bindings bind_struct_type_args(CheckContext& ctx, std::string_view struct_name, const StructInfo& info,
                               std::span<const TypeExpr> type_args, Span span) {
  Bindings b;
  if (info.type_params.empty()) return b;
  if (type_args.size() != info.type_params.size()) {
    push_error(ctx,
               SemanticErrorKind::TypeMismatch{
                   Type::named(std::string(struct_name) + "<" + std::to_string(info.type_params.size()) + " args>"),
                   Type::named(std::to_string(type_args.size()) + " type args")},
               span);
  }
  for (size_t i = 0; i < std::min(type_args.size(), info.type_params.size()); ++i) {
    b.insert(info.type_params[i], resolve_type(ctx, type_args[i]));
  }
  return b;
}

std::optional<StructInstance> lookup_struct_instance(const CheckContext& ctx, std::string_view name) {
  if (const StructInfo* info = ctx.struct_info(name)) return StructInstance{info, {}};
  for (const auto& [base, info] : ctx.structs) {
    if (info.type_params.empty() || name.size() <= base.size() + 2 || name.substr(0, base.size()) != base ||
        name.substr(base.size(), 2) != "__") {
      continue;
    }
    std::string_view rest = name.substr(base.size() + 2);
    std::vector<std::string_view> parts;
    for (size_t at; (at = rest.find("__")) != std::string_view::npos; rest.remove_prefix(at + 2)) {
      parts.push_back(rest.substr(0, at));
    }
    parts.push_back(rest);
    if (parts.size() != info.type_params.size()) continue;
    StructInstance inst{&info, {}};
    for (size_t i = 0; i < parts.size(); ++i) inst.bindings.insert(info.type_params[i], decode_mangled_type(parts[i]));
    return inst;
  }
  return std::nullopt;
}

std::optional<Type> check_model_intrinsic(CheckContext&, std::string_view, std::span<const Type>,
                                          std::span<const Expr>, Span) {
  return std::nullopt;
}

bool find_path(const NameGraph& graph, std::string_view start, std::string_view target,
               std::vector<std::string>& path, OrderedSet& visited) {
  const std::vector<std::string>* next = graph.find(start);
  if (!next) return false;
  for (const std::string& n : *next) {
    if (n == target) {
      path.push_back(n);
      return true;
    }
    if (!graph.contains(n) || !visited.insert(n)) continue;
    path.push_back(n);
    if (find_path(graph, n, target, path, visited)) return true;
    path.pop_back();
  }
  return false;
}

std::optional<std::vector<std::string>> find_cycle(const NameGraph& graph, std::string_view name) {
  std::vector<std::string> path{std::string(name)};
  OrderedSet visited;
  if (find_path(graph, name, name, path, visited)) return path;
  return std::nullopt;
}

void collect_expr_names(const Expr& expr, std::vector<std::string>& names) {
  switch (expr.kind()) {
    case ExprKind::Ident: {
      const std::string& n = expr.as<IdentExpr>().name;
      for (const std::string& have : names) {
        if (have == n) return;
      }
      names.push_back(n);
      return;
    }
    case ExprKind::Binary:
      collect_expr_names(*expr.as<BinaryExpr>().lhs, names);
      collect_expr_names(*expr.as<BinaryExpr>().rhs, names);
      return;
    case ExprKind::Index:
      collect_expr_names(*expr.as<IndexExpr>().object, names);
      collect_expr_names(*expr.as<IndexExpr>().index, names);
      return;
    case ExprKind::Unary: collect_expr_names(*expr.as<UnaryExpr>().operand, names); return;
    case ExprKind::Call:
      if (!expr.as<CallExpr>().callee->is<IdentExpr>()) collect_expr_names(*expr.as<CallExpr>().callee, names);
      for (const Expr& a : expr.as<CallExpr>().args) collect_expr_names(a, names);
      return;
    case ExprKind::Field: collect_expr_names(*expr.as<FieldExpr>().object, names); return;
    case ExprKind::OptionalField: collect_expr_names(*expr.as<OptionalFieldExpr>().object, names); return;
    case ExprKind::ArrayLit:
      for (const Expr& e : expr.as<ArrayLitExpr>().elements) collect_expr_names(e, names);
      return;
    case ExprKind::Cast: collect_expr_names(*expr.as<CastExpr>().operand, names); return;
    default: return;
  }
}

// ---- replaced when issue 8 (Checker II: check_expr.cpp, check_stmt.cpp) lands ----

void record_module_use(CheckContext& ctx, std::string_view name, Span span) {
  if (!ctx.mutable_vars.contains(name) || !ctx.is_module_level(name)) return;
  if (ctx.parallel_depth > 0) {
    for (const std::string& r : ctx.parallel_reported) {
      if (r == name) return;
    }
    ctx.parallel_reported.emplace_back(name);
    push_error(ctx, SemanticErrorKind::ModuleStateFromThread{"the body of `parallel for`", std::string(name), ""},
               span);
    return;
  }
  if (ctx.current_function && !ctx.current_function->name.empty()) {
    std::vector<std::string>& touched = ctx.module_touches.get_or_insert(ctx.current_function->name);
    for (const std::string& t : touched) {
      if (t == name) return;
    }
    touched.emplace_back(name);
  }
}

// Only the kinds this branch's tests build.
Type check_expr(CheckContext& ctx, const Expr& expr) {
  switch (expr.kind()) {
    case ExprKind::IntLit: {
      int64_t v = expr.as<IntLitExpr>().value;
      return (v >= INT32_MIN && v <= INT32_MAX) ? Type::Int : Type::Long;
    }
    case ExprKind::FloatLit: return Type::Double;
    case ExprKind::BoolLit: return Type::Bool;
    case ExprKind::StringLit: return Type::String;
    case ExprKind::CharLit: return Type::Char;
    case ExprKind::Ident: {
      const std::string& name = expr.as<IdentExpr>().name;
      if (const Symbol* s = ctx.lookup(name)) {
        Type t = s->ty;
        record_used_name(ctx, name);
        record_module_use(ctx, name, expr.span);
        return t;
      }
      if (const FunSig* sig = ctx.functions.find(name)) return Type::fun(sig->params, sig->ret);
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
      const Expr& call = *expr.as<SpawnExpr>().call;
      CheckedCall checked = check_call_naming_body(ctx, call);
      if (checked.body) {
        ctx.spawn_sites.push_back(SpawnSite{
            *checked.body, ctx.current_function ? ctx.current_function->name : std::string(), expr.span});
      }
      return Type::task(std::move(checked.ty));
    }
    default: return Type::Unknown;
  }
}

}  // namespace vevez
