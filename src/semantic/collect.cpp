// Item collection: every top-level declaration is registered before any body
// is checked, so each is known wherever it is used, whatever the source order.
// Bodies are not looked at here. A second function, struct, enum or trait of
// a name already declared (here or by an imported module) is reported and
// passed over: silently replacing the first would check and build one body
// under the other's name.

#include "semantic/check_internal.h"

namespace vevez {

namespace {

// The parameters of a generic struct, before its members are collected.
void declare_generic_struct(CheckContext& ctx, const StructDecl& decl) {
  if (decl.type_params.empty() || ctx.structs.contains(decl.name)) return;
  StructInfo shell;
  shell.type_params = decl.type_params;
  ctx.structs.insert(decl.name, std::move(shell));
}

// Index of the first parameter with a default, or `none` when none has one.
size_t first_default(std::span<const Param> params, size_t none) {
  for (size_t i = 0; i < params.size(); ++i) {
    if (params[i].default_value) return i;
  }
  return none;
}

std::vector<Type> resolve_params(CheckContext& ctx, std::span<const Param> params) {
  std::vector<Type> types;
  types.reserve(params.size());
  for (const Param& p : params) types.push_back(resolve_type(ctx, p.ty));
  return types;
}

void collect_function(CheckContext& ctx, const FunDecl& fun, Span item_span) {
  if (builtin_functions().contains(fun.name)) push_error(ctx, SemanticErrorKind::BuiltinName{fun.name}, item_span);
  if (!fun.bounds.empty()) {
    std::vector<TraitBound> bounds;
    bounds.reserve(fun.bounds.size());
    for (const TypeParamBound& b : fun.bounds) bounds.push_back(TraitBound{b.name, b.trait});
    ctx.trait_bounds.insert(fun.name, std::move(bounds));
  }

  FunSig sig;
  {
    TypeParamsScope params(ctx, fun.type_params);
    sig.name = fun.name;
    sig.params = resolve_params(ctx, fun.params);
    sig.type_params = fun.type_params;
    sig.ret = resolve_type(ctx, fun.ret);
    sig.required = first_default(fun.params, fun.params.size());
    sig.is_async = fun.is_async;
    for (const Param& p : fun.params) sig.has_inout = sig.has_inout || p.mode == ParamMode::Inout;
    sig.origin = ctx.folding_imports ? FunOrigin::Imported : FunOrigin::Program;
    if (!ctx.folding_imports) sig.decl = &fun;
    if (sig.required < fun.params.size()) ctx.pending_defaults.push_back(PendingDefaults{&fun, sig.params});
  }
  ctx.functions.insert(fun.name, std::move(sig));
}

void collect_struct(CheckContext& ctx, const StructDecl& decl) {
  StructInfo info;
  {
    TypeParamsScope params(ctx, decl.type_params);
    info.type_params = decl.type_params;
    // A member that names its own struct (`fun swap() : Pair<B, A>`, `Node<T>? next`)
    // resolves as an instance of it: the struct's parameters are known first.
    declare_generic_struct(ctx, decl);
    for (const StructField& f : decl.fields) info.fields.insert(f.name, resolve_type(ctx, f.ty));
    for (const FunDecl& m : decl.methods) info.methods.insert(m.name, method_signature(ctx, m, decl.type_params));
  }
  ctx.structs.insert(decl.name, std::move(info));
}

void collect_enum(CheckContext& ctx, const EnumDecl& decl) {
  EnumInfo info;
  info.name = decl.name;
  for (const EnumVariant& v : decl.variants) {
    std::optional<Type> payload;
    if (v.payload) payload = resolve_type(ctx, *v.payload);
    info.variants.insert(v.name, std::move(payload));
  }
  ctx.insert_enum(std::move(info));
}

void collect_global(CheckContext& ctx, const GlobalDecl& decl, Span item_span) {
  ctx.module_vars.insert(decl.name);
  if (!decl.is_const) ctx.mutable_vars.insert(decl.name);
  Symbol symbol{decl.name, resolve_type(ctx, decl.ty), decl.is_const, decl.is_flux};
  if (!ctx.scopes.front().try_insert(decl.name, std::move(symbol))) {
    push_error(ctx, SemanticErrorKind::AlreadyDefined{decl.name}, item_span);
  }
  if (decl.value) {
    std::vector<std::string> names;
    collect_expr_names(*decl.value, names);
    if (decl.is_flux) ctx.flux_deps.insert(decl.name, names);
    ctx.init_deps.insert(decl.name, std::move(names));
  }
}

void collect_trait(CheckContext& ctx, const TraitDecl& decl) {
  std::vector<std::string> methods;
  methods.reserve(decl.methods.size());
  for (const TraitMethod& m : decl.methods) methods.push_back(m.name);
  ctx.traits.insert(decl.name, std::move(methods));
}

// True for the first declaration of a name among the items of one kind;
// a later one is E0203 at its own span.
bool first_of_name(CheckContext& ctx, char kind, const std::string& name, Span item_span) {
  std::string key(1, kind);
  key += name;
  if (ctx.declared_items.insert(std::move(key))) return true;
  push_error(ctx, SemanticErrorKind::AlreadyDefined{name}, item_span);
  return false;
}

void collect_kind(CheckContext& ctx, const ItemData& data, Span item_span, bool unwrap_export) {
  switch (data.kind()) {
    case ItemKind::Function:
      if (first_of_name(ctx, 'f', data.as<FunDecl>().name, item_span))
        collect_function(ctx, data.as<FunDecl>(), item_span);
      return;
    case ItemKind::ExternFun: {
      const auto& decl = data.as<ExternFunDecl>();
      ctx.functions.insert(decl.name, extern_signature(ctx, decl));
      return;
    }
    case ItemKind::Struct:
      if (first_of_name(ctx, 's', data.as<StructDecl>().name, item_span)) collect_struct(ctx, data.as<StructDecl>());
      return;
    case ItemKind::Enum:
      if (first_of_name(ctx, 'e', data.as<EnumDecl>().name, item_span)) collect_enum(ctx, data.as<EnumDecl>());
      return;
    case ItemKind::Global: collect_global(ctx, data.as<GlobalDecl>(), item_span); return;
    case ItemKind::Trait:
      if (first_of_name(ctx, 't', data.as<TraitDecl>().name, item_span)) collect_trait(ctx, data.as<TraitDecl>());
      return;
    case ItemKind::Export:
      // One level only: `export` never wraps another `export`.
      if (unwrap_export) collect_kind(ctx, *data.as<ExportDecl>().item, item_span, false);
      return;
    case ItemKind::Test:
    case ItemKind::Init:
    case ItemKind::Watch:
    case ItemKind::Import:
    case ItemKind::Link:
    case ItemKind::Impl: return;
  }
}

}  // namespace

void collect_item(CheckContext& ctx, const Item& item) { collect_kind(ctx, item.data, item.span, true); }

void check_collected_defaults(CheckContext& ctx) {
  std::vector<PendingDefaults> pending = std::move(ctx.pending_defaults);
  ctx.pending_defaults.clear();
  for (const PendingDefaults& p : pending) {
    const FunDecl& fun = *p.fun;
    TypeParamsScope params(ctx, fun.type_params);
    // The parameters are not declared: a default naming an earlier one is unknown.
    for (size_t i = 0; i < fun.params.size(); ++i) {
      const OptionalExpr& def = fun.params[i].default_value;
      if (!def) continue;
      Type found = check_expr(ctx, *def);
      expect_placed(ctx, p.params[i], found, *def);
    }
  }
}

void declare_generic_structs(CheckContext& ctx, std::span<const Item> items, bool exported_only) {
  for (const Item& item : items) {
    const ExportDecl* exported = item.get_if<ExportDecl>();
    if (exported_only && !exported) continue;
    const ItemData& data = exported ? *exported->item : item.data;
    if (const StructDecl* decl = data.get_if<StructDecl>()) declare_generic_struct(ctx, *decl);
  }
}

FunSig method_signature(CheckContext& ctx, const FunDecl& method, std::span<const std::string> struct_type_params) {
  std::vector<std::string> names(struct_type_params.begin(), struct_type_params.end());
  names.insert(names.end(), method.type_params.begin(), method.type_params.end());
  TypeParamsScope params(ctx, names);
  FunSig sig;
  sig.method_type_params = method.type_params;
  sig.name = method.name;
  sig.params = resolve_params(ctx, method.params);
  sig.type_params.assign(struct_type_params.begin(), struct_type_params.end());
  sig.ret = resolve_type(ctx, method.ret);
  sig.required = first_default(method.params, kAllRequired);
  sig.is_async = method.is_async;
  if (!ctx.folding_imports) sig.decl = &method;
  for (const Param& p : method.params) sig.has_inout = sig.has_inout || p.mode == ParamMode::Inout;
  return sig;
}

FunSig extern_signature(CheckContext& ctx, const ExternFunDecl& decl) {
  FunSig sig;
  sig.name = decl.name;
  sig.params = resolve_params(ctx, decl.params);
  sig.ret = resolve_type(ctx, decl.ret);
  sig.required = kAllRequired;
  sig.variadic = decl.variadic;
  sig.origin = FunOrigin::Extern;
  return sig;
}

}  // namespace vevez
