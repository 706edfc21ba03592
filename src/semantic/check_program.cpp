// The checker's entry point, in six phases: the exported declarations of
// imported modules, the program's own declarations, the impl blocks, every
// body, the thread-reachability walk, and the result.
//
// Collection runs over the whole program before any body is checked, so every
// body sees every declaration whatever the order of the source.

#include "semantic/checker.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "semantic/check_internal.h"
#include "support/check.h"

namespace vevez {

namespace {

using K = SemanticErrorKind;

// The kind that counts: one level of `export` is looked through.
const ItemData& unwrapped(const Item& item) {
  if (const ExportDecl* e = item.get_if<ExportDecl>()) return *e->item;
  return item.data;
}

// ---- phase 1 ----------------------------------------------------------------------

// A literal, perhaps negated: a value whose type needs nothing of its module.
bool is_literal(const Expr& e) {
  if (const UnaryExpr* u = e.get_if<UnaryExpr>()) return u->op == UnaryOp::Neg && is_literal(*u->operand);
  return e.is<IntLitExpr>() || e.is<FloatLitExpr>() || e.is<BoolLitExpr>() || e.is<CharLitExpr>() ||
         e.is<StringLitExpr>();
}

// An exported module variable written `auto` takes the type of its literal
// value here too, as it does in its own module, so that the importer's uses
// of it are checked (and lowered) with that type.
void type_exported_literal_globals(CheckContext& ctx, const Program& module) {
  for (const Item& item : module.items) {
    const ExportDecl* e = item.get_if<ExportDecl>();
    const GlobalDecl* g = e ? e->item->get_if<GlobalDecl>() : nullptr;
    if (!g || g->ty.kind != TypeExprKind::Auto || !g->value || !is_literal(*g->value)) continue;
    Symbol* symbol = ctx.scopes.front().find(g->name);
    if (symbol && symbol->ty.is_unknown()) symbol->ty = check_expr(ctx, *g->value);
  }
}

// Only what a module exports is folded in, under its plain names. A module that
// cannot be read is passed over without a word; the uses of what it would have
// declared are reported where they stand. The modules come read and parsed
// from the module graph: the checker never reads a file itself.
//
// Each module is folded in once, however many imports name it and however
// they spell it (the graph knows a file by its canonical path): a second pass
// would declare its exported module variables again and report them as
// defined twice, in a program that does nothing wrong. The file being checked
// is never folded into itself. A refused specifier is not read at all.
void collect_imports(CheckContext& ctx, const modules::SourceGraph& graph, modules::NodeId self) {
  ctx.folding_imports = true;
  std::unordered_set<modules::NodeId> loaded{self};
  for (const modules::ImportEdge& edge : graph.node(self).imports) {
    if (!edge.target) continue;
    const modules::SourceNode& module = graph.node(*edge.target);
    // What cannot be found cannot be read either.
    if (!module.canonical || !loaded.insert(module.id).second || !module.program) continue;
    const std::filesystem::path path = edge.resolved.lexically_normal();
    const size_t first_error = ctx.errors.size();
    declare_generic_structs(ctx, module.program->items, true);
    for (const Item& exported : module.program->items) {
      if (exported.is<ExportDecl>()) collect_item(ctx, exported);
    }
    check_collected_defaults(ctx);
    type_exported_literal_globals(ctx, *module.program);
    // Their spans count in the module's text, not in the file being checked.
    for (size_t i = first_error; i < ctx.errors.size(); ++i) ctx.errors[i].module = path.native();
  }
  ctx.folding_imports = false;
}

// ---- phase 3 ----------------------------------------------------------------------

void register_impl(CheckContext& ctx, const ImplDecl& impl, Span span) {
  const StructInfo* info = ctx.struct_info(impl.type_name);
  if (!info) {
    push_error(ctx, K::UndefinedType{impl.type_name}, span);
    return;
  }
  StructInfo updated = *info;
  {
    TypeParamsScope params(ctx, updated.type_params);
    for (const FunDecl& method : impl.methods) {
      updated.methods.insert(method.name, method_signature(ctx, method, updated.type_params));
    }
  }
  ctx.structs.insert(impl.type_name, std::move(updated));

  const std::vector<std::string>* required = ctx.traits.find(impl.trait_name);
  if (!required) {
    push_error(ctx, K::UndefinedType{impl.trait_name}, span);
    return;
  }
  for (const std::string& name : *required) {
    bool defined = false;
    for (const FunDecl& method : impl.methods) defined = defined || method.name == name;
    if (!defined) push_error(ctx, K::MissingTraitMethod{impl.trait_name, impl.type_name, name}, span);
  }
  ctx.impls.get_or_insert(impl.type_name).insert(impl.trait_name);
}

// ---- phase 4 ----------------------------------------------------------------------

// The body runs in a scope of its own inside the parameters' scope.
void check_body(CheckContext& ctx, const StmtBlock& body) {
  ctx.push_scope();
  for (const Stmt& stmt : body.stmts) check_stmt(ctx, stmt);
  ctx.pop_scope();
  ctx.pop_scope();
}

void check_function(CheckContext& ctx, const FunDecl& fun) {
  TypeParamsScope type_params(ctx, fun.type_params);
  std::vector<Type> param_types;
  param_types.reserve(fun.params.size());
  for (const Param& p : fun.params) param_types.push_back(resolve_type(ctx, p.ty));
  Type ret = resolve_type(ctx, fun.ret);

  std::optional<CurrentFunction> saved =
      std::exchange(ctx.current_function, CurrentFunction{fun.name, std::move(ret), fun.is_async});
  ctx.declared_locals.clear();
  ctx.used_names.clear();
  ctx.asm_body = fun.asm_body;

  std::vector<ParamSpan> unused_params;
  unused_params.reserve(fun.params.size());
  for (const Param& p : fun.params) unused_params.push_back(ParamSpan{p.name, fun.body.span});

  // A repeated parameter name is silently not declared again.
  ctx.push_scope();
  for (size_t i = 0; i < fun.params.size(); ++i) {
    ctx.declare(Symbol{fun.params[i].name, std::move(param_types[i]), false, false});
  }
  note_copied_params(ctx, fun.params);
  check_body(ctx, fun.body);
  ctx.copied_params.clear();
  check_unused_names(ctx, unused_params);

  ctx.asm_body.reset();
  ctx.current_function = std::move(saved);
}

// Methods see `self`, their struct's generic parameters and their own.
void check_method(CheckContext& ctx, const FunDecl& method, const std::string& type_name,
                  std::span<const std::string> struct_type_params) {
  std::vector<std::string> names(struct_type_params.begin(), struct_type_params.end());
  names.insert(names.end(), method.type_params.begin(), method.type_params.end());
  TypeParamsScope type_params(ctx, names);
  Type ret = resolve_type(ctx, method.ret);
  std::optional<CurrentFunction> saved = std::exchange(
      ctx.current_function, CurrentFunction{type_name + "::" + method.name, std::move(ret), method.is_async});
  ctx.declared_locals.clear();
  ctx.used_names.clear();

  std::vector<ParamSpan> unused_params;
  unused_params.reserve(method.params.size() + 1);
  for (const Param& p : method.params) unused_params.push_back(ParamSpan{p.name, method.body.span});
  record_used_name(ctx, "self");
  unused_params.push_back(ParamSpan{"self", method.body.span});

  ctx.push_scope();
  ctx.declare(Symbol{"self", Type::named(type_name), false, false});
  for (const Param& p : method.params) ctx.declare(Symbol{p.name, resolve_type(ctx, p.ty), false, false});
  note_copied_params(ctx, method.params);
  check_body(ctx, method.body);
  ctx.copied_params.clear();

  check_unused_names(ctx, unused_params);
  ctx.current_function = std::move(saved);
}

void check_struct_bodies(CheckContext& ctx, const StructDecl& decl) {
  TypeParamsScope type_params(ctx, decl.type_params);
  for (const StructField& field : decl.fields) {
    if (!field.default_value) continue;
    Type expected = resolve_type(ctx, field.ty);
    Type found = check_expr(ctx, *field.default_value);
    expect_placed(ctx, expected, found, *field.default_value);
  }
  for (const FunDecl& method : decl.methods) check_method(ctx, method, decl.name, decl.type_params);
}

void check_impl_bodies(CheckContext& ctx, const ImplDecl& impl) {
  const StructInfo* info = ctx.struct_info(impl.type_name);
  // A copy: checking the methods must not hold on to the struct table.
  std::vector<std::string> names = info ? info->type_params : std::vector<std::string>{};
  TypeParamsScope type_params(ctx, names);
  for (const FunDecl& method : impl.methods) check_method(ctx, method, impl.type_name, names);
}

// Tests and init blocks: no parameters and no unused-name check.
void check_block_body(CheckContext& ctx, const StmtBlock& body, const char* name) {
  std::optional<CurrentFunction> saved = std::exchange(ctx.current_function, CurrentFunction{name, Type::Void, false});
  ctx.push_scope();
  check_body(ctx, body);
  ctx.current_function = std::move(saved);
}

void check_global(CheckContext& ctx, const GlobalDecl& decl, Span span, const OrderedSet& on_init_cycle) {
  Type declared = resolve_type(ctx, decl.ty);
  if (declared.is(Type::Named) && !lookup_struct_instance(ctx, declared.name())) {
    push_error(ctx, K::ModuleLevelAggregate{decl.name, declared.name()}, span);
  }
  const bool is_auto = decl.ty.kind == TypeExprKind::Auto;
  if (!decl.value) {
    if (decl.is_flux) {
      push_error(ctx, K::FluxWithoutSource{decl.name}, span);
    } else if (is_auto) {
      push_error(ctx, K::CannotInfer{decl.name}, span);
    }
  } else {
    const size_t errors_before = ctx.errors.size();
    Type found = check_expr(ctx, *decl.value);
    if (is_auto) {
      if (found.is_unknown() && ctx.errors.size() == errors_before) push_error(ctx, K::CannotInfer{decl.name}, span);
      ctx.update_type(decl.name, std::move(found));
    } else {
      expect_placed(ctx, declared, found, *decl.value);
    }
  }
  if (decl.is_flux) {
    check_flux_cycle(ctx, decl.name, span);
  } else if (on_init_cycle.contains(decl.name)) {
    check_init_cycle(ctx, decl.name, span);
  }
}

void check_watch_item(CheckContext& ctx, const WatchDecl& decl, Span span) {
  for (const Expr& dep : decl.deps) check_expr(ctx, dep);
  check_watch_self_write(ctx, decl.deps, decl.body.stmts, span);
  ++ctx.watch_depth;
  ctx.push_scope();
  for (const Stmt& stmt : decl.body.stmts) check_stmt(ctx, stmt);
  ctx.pop_scope();
  --ctx.watch_depth;
}

void check_item_body(CheckContext& ctx, const Item& item, const OrderedSet& on_init_cycle) {
  const ItemData& data = unwrapped(item);
  switch (data.kind()) {
    case ItemKind::Function: check_function(ctx, data.as<FunDecl>()); return;
    case ItemKind::ExternFun: {
      const ExternFunDecl& decl = data.as<ExternFunDecl>();
      ctx.functions.insert(decl.name, extern_signature(ctx, decl));
      return;
    }
    case ItemKind::Struct: check_struct_bodies(ctx, data.as<StructDecl>()); return;
    case ItemKind::Impl: check_impl_bodies(ctx, data.as<ImplDecl>()); return;
    case ItemKind::Test:
      // The harness reports a test by its name, a C string.
      if (data.as<TestDecl>().name.find('\0') != std::string::npos) {
        push_error(ctx, SemanticErrorKind::NulInString{}, item.span);
      }
      check_block_body(ctx, data.as<TestDecl>().body, "test");
      return;
    case ItemKind::Init: check_block_body(ctx, data.as<InitDecl>().body, "init"); return;
    case ItemKind::Global: check_global(ctx, data.as<GlobalDecl>(), item.span, on_init_cycle); return;
    case ItemKind::Watch: check_watch_item(ctx, data.as<WatchDecl>(), item.span); return;
    case ItemKind::Enum:
    case ItemKind::Import:
    case ItemKind::Export:  // an export of an export: nothing to check
    case ItemKind::Link:
    case ItemKind::Trait: return;
  }
}

CheckResult check_in_graph(CheckContext ctx, const Program& program, const modules::SourceGraph& graph,
                           modules::NodeId self) {
  collect_imports(ctx, graph, self);

  declare_generic_structs(ctx, program.items, false);
  for (const Item& item : program.items) collect_item(ctx, item);
  check_collected_defaults(ctx);

  for (const Item& item : program.items) {
    if (const ImplDecl* impl = unwrapped(item).get_if<ImplDecl>()) register_impl(ctx, *impl, item.span);
  }

  // Which variables sit on an initialisation cycle is one question about the
  // whole graph; only those search for their cycle.
  const OrderedSet on_init_cycle = init_cycle_members(ctx);
  for (const Item& item : program.items) check_item_body(ctx, item, on_init_cycle);

  check_thread_reachability(ctx);

  ctx.facts.take_declarations(std::move(ctx.functions), std::move(ctx.structs), std::move(ctx.enums),
                              std::move(ctx.scopes.front()));
  return CheckResult{std::move(ctx.errors), std::move(ctx.warnings), std::move(ctx.facts)};
}

// Without a graph of the caller's, one is read for the program's own imports:
// they are all the checker folds in.
CheckResult check_with_imports(CheckContext ctx, const Program& program,
                               const std::optional<std::filesystem::path>& dir,
                               const std::optional<std::filesystem::path>& self) {
  modules::LoadOptions load;
  load.depth = 1;
  const modules::SourceGraph graph = modules::SourceGraph::load_program(program, self, dir, load);
  return check_in_graph(std::move(ctx), program, graph, modules::SourceGraph::kEntry);
}

}  // namespace

CheckResult check_program(CheckContext ctx, const Program& program, const std::optional<std::filesystem::path>& dir) {
  return check_with_imports(std::move(ctx), program, dir, std::nullopt);
}

CheckResult check_program(const Program& program, const CheckOptions& options) {
  return check_with_imports(CheckContext{}, program, options.import_dir, options.source_path);
}

CheckResult check_module(const modules::SourceGraph& graph, modules::NodeId node) {
  const modules::SourceNode& source = graph.node(node);
  VEVEZ_CHECK(source.program != nullptr, "a module is checked from its tree");
  return check_in_graph(CheckContext{}, *source.program, graph, node);
}

std::vector<SemanticError> check_program_errors(CheckContext ctx, const Program& program,
                                                const std::optional<std::filesystem::path>& dir) {
  return check_program(std::move(ctx), program, dir).errors;
}

}  // namespace vevez
