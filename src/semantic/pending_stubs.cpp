// TEMPORARY: stand-ins for checker operations whose real versions are built on
// other branches, so that this branch links and its tests run. Each one is
// deleted when the file that owns it lands; nothing here is meant to stay.

#include "semantic/check_internal.h"

namespace vevez {

// ---- replaced when resolve.cpp (issue 7) lands --------------------------------------

// Enough of the real rule for the statement and expression tests: keywords,
// the structural forms and plain names; no generic instances.
Type resolve_type(CheckContext& ctx, const TypeExpr& te) {
  switch (te.kind) {
    case TypeExprKind::Optional: return Type::optional(resolve_type(ctx, te.inner()));
    case TypeExprKind::Array: return Type::array(resolve_type(ctx, te.inner()));
    case TypeExprKind::Map: return Type::map(resolve_type(ctx, te.map_key()), resolve_type(ctx, te.map_value()));
    case TypeExprKind::Ptr: return Type::ptr(resolve_type(ctx, te.inner()));
    case TypeExprKind::Flux: return Type::flux(resolve_type(ctx, te.inner()));
    case TypeExprKind::Result:
      return Type::result(resolve_type(ctx, te.result_value()), resolve_type(ctx, te.result_error()));
    case TypeExprKind::Fun: {
      std::vector<Type> params;
      for (const TypeExpr& p : te.fun_params()) params.push_back(resolve_type(ctx, p));
      return Type::fun(std::move(params), resolve_type(ctx, te.fun_ret()));
    }
    case TypeExprKind::Auto: return Type::Unknown;
    case TypeExprKind::Named:
    case TypeExprKind::Generic:
      if (te.name == "Json") return Type::Json;
      if (te.name == "Process") return Type::Process;
      if (te.kind == TypeExprKind::Generic && (te.name == "Task" || te.name == "Channel")) {
        Type inner = te.args.empty() ? Type(Type::Int) : resolve_type(ctx, te.args[0]);
        return te.name == "Task" ? Type::task(std::move(inner)) : Type::channel(std::move(inner));
      }
      if (te.kind == TypeExprKind::Named && ctx.type_params && ctx.type_params->contains(te.name)) {
        return Type::param(te.name);
      }
      return Type::named(te.name);
    default: return Type(static_cast<Type::Kind>(static_cast<int>(te.kind)));
  }
}

// ---- replaced when collect.cpp (issue 7) lands ----------------------------------------

void collect_item(CheckContext&, const Item&) {}
FunSig method_signature(CheckContext&, const FunDecl& method, std::span<const std::string>) {
  FunSig sig;
  sig.name = method.name;
  return sig;
}
FunSig extern_signature(CheckContext&, const ExternFunDecl& decl) {
  FunSig sig;
  sig.name = decl.name;
  return sig;
}

// ---- replaced when generics.cpp (issue 7) lands ----------------------------------------

std::optional<StructInstance> lookup_struct_instance(const CheckContext& ctx, std::string_view name) {
  if (const StructInfo* info = ctx.struct_info(name)) return StructInstance{info, {}};
  return std::nullopt;
}

// ---- replaced when name_graphs.cpp (issue 7) lands -------------------------------------

std::optional<std::vector<std::string>> find_cycle(const NameGraph&, std::string_view) { return std::nullopt; }
void record_local_declaration(CheckContext& ctx, std::string_view name, Span span) {
  if (name == "self" || name.starts_with('_')) return;
  ctx.declared_locals.insert(std::string(name), span);
}
void collect_outer_writes(std::span<const Stmt>, std::vector<std::string>&, std::vector<OuterWrite>&) {}
void collect_expr_names(const Expr&, std::vector<std::string>&) {}

// ---- replaced when check_access.cpp, check_literals.cpp and check_call.cpp (issue 9) land ----

Type check_field(CheckContext&, const Expr&) { return Type::Unknown; }
Type check_optional_field(CheckContext&, const Expr&) { return Type::Unknown; }
Type check_index(CheckContext&, const Expr&) { return Type::Unknown; }
Type check_array_lit(CheckContext&, const Expr&) { return Type::Unknown; }
Type check_map_lit(CheckContext&, const Expr&) { return Type::Unknown; }
Type check_struct_lit(CheckContext&, const Expr&) { return Type::Unknown; }
Type check_call(CheckContext&, const Expr&) { return Type::Unknown; }

// ---- replaced when module_analyses.cpp and unused.cpp (issue 9) land ----------------------

void check_thread_reachability(CheckContext&) {}
void check_flux_cycle(CheckContext&, std::string_view, Span) {}
void check_init_cycle(CheckContext&, std::string_view, Span) {}
void check_watch_self_write(CheckContext&, std::span<const Expr>, std::span<const Stmt>, Span) {}
void check_unused_names(CheckContext& ctx, std::span<const ParamSpan>) {
  ctx.declared_locals.clear();
  ctx.used_names.clear();
}

// ---- replaced when the parser lands (load_module.cpp, issue 8) ---------------------------

std::optional<Program> load_module(const std::filesystem::path&) { return std::nullopt; }

}  // namespace vevez
