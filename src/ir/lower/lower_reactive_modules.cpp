// Flux variables and watches across modules. A flux is computed by its own
// module's code, so the module exports a reader function for each exported
// flux; an importer calls it where it reads the flux. A write of an exported
// variable by an importer is followed by a call of the module's notifier,
// which marks the module's dependent fluxes stale and runs its watches.
// The importer itself runs its own watches and marks its own fluxes for the
// imported fluxes the written variable reaches.

#include <algorithm>
#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/lower/module_lowerer.h"
#include "ir/lower/walk.h"

namespace vevez::ir {

namespace {

const ItemData& unexported(const ItemData& d) {
  const ItemData* cur = &d;
  while (const ExportDecl* e = cur->get_if<ExportDecl>()) cur = e->item.get();
  return *cur;
}

const GlobalDecl* exported_global(const Item& item) {
  const ExportDecl* e = item.data.get_if<ExportDecl>();
  return e ? unexported(*e->item).get_if<GlobalDecl>() : nullptr;
}

bool contains(const std::vector<std::string>& names, const std::string& n) {
  return std::find(names.begin(), names.end(), n) != names.end();
}

// Whether the module has state that a write from outside must reach: the
// exporter and its importers decide this alike, from the source.
bool has_reactive_state(const Program& program) {
  for (const Item& item : program.items) {
    const ItemData& d = unexported(item.data);
    if (d.is<WatchDecl>()) return true;
    if (const GlobalDecl* g = d.get_if<GlobalDecl>(); g && g->is_flux && g->value) return true;
  }
  return false;
}

// What a reader hands over: a scalar or a string, which the reader returns as
// a copy of its own. An array, map or struct would leave the importer holding
// the module's storage.
bool is_reader_type(const IrType& ty) {
  if (ty == IrType::str()) return true;
  return !(ty.is(IrTypeKind::Ptr) || ty.is(IrTypeKind::Struct) || ty.is(IrTypeKind::Array) || ty.is(IrTypeKind::Fun) ||
           ty.is(IrTypeKind::Void));
}

}  // namespace

void ModuleLowerer::import_reactive_state(const Program& imported, const std::string& module_name) {
  if (!has_reactive_state(imported)) return;
  std::unordered_map<std::string, std::vector<std::string>> flux_deps;
  for (const Item& item : imported.items) {
    const GlobalDecl* g = unexported(item.data).get_if<GlobalDecl>();
    if (g && g->is_flux && g->value) collect_expr_names(*g->value, flux_deps[g->name]);
  }
  auto add_extern = [&](const std::string& name, IrType ret) {
    if (extern_index.contains(name) || has_function(name)) return;
    extern_index[name] = module.externs.size();
    module.externs.push_back(ExternFn{name, {}, module_name, std::move(ret), false, true});
  };
  for (const Item& item : imported.items) {
    const GlobalDecl* g = exported_global(item);
    if (!g) continue;
    if (!g->is_flux) {
      // Only a variable the importer shares (and has not replaced) is notified.
      bool shared = std::any_of(module.globals.begin(), module.globals.end(), [&](const Global& x) {
        return x.name == g->name && x.linkage == GlobalLinkage::Imported && x.module_name == module_name;
      });
      if (g->is_const || !shared) continue;
      notified_globals.emplace(g->name, module_name);
      add_extern(change_notifier_name(g->name), IrType::void_());
      add_extern(stale_notifier_name(g->name), IrType::void_());
      continue;
    }
    if (g->value && g->ty.kind == TypeExprKind::Auto) untyped_imported_fluxes.insert(g->name);
    if (!g->value || g->ty.kind == TypeExprKind::Auto || imported_fluxes.contains(g->name)) continue;
    IrType ty = resolved_annotation_type(g->ty);
    if (!is_reader_type(ty)) continue;
    // Every name the flux reads, directly or through the module's other fluxes.
    ImportedFlux f;
    f.ty = ty;
    f.module_name = module_name;
    std::vector<std::string> work{g->name};
    while (!work.empty()) {
      std::string n = std::move(work.back());
      work.pop_back();
      auto it = flux_deps.find(n);
      if (it == flux_deps.end()) continue;
      for (const std::string& d : it->second) {
        if (contains(f.reaches, d)) continue;
        f.reaches.push_back(d);
        work.push_back(d);
      }
    }
    std::string reader = flux_reader_name(g->name);
    fn_signatures.try_emplace(reader, Signature{&no_params_, &g->ty});
    param_types[reader] = {};
    fn_ret_types.try_emplace(reader, ty);
    add_extern(reader, std::move(ty));
    imported_fluxes.emplace(g->name, std::move(f));
  }
}

const Expr& ModuleLowerer::flux_reader_call(const std::string& name) {
  note_write();
  std::unique_ptr<Expr>& call = reader_calls_[name];
  if (!call) {
    Expr callee{IdentExpr{flux_reader_name(name)}, Span{}};
    call = std::make_unique<Expr>(Expr{CallExpr{std::make_unique<Expr>(std::move(callee)), {}}, Span{}});
  }
  return *call;
}

void ModuleLowerer::export_reactive_state(const Program& program) {
  if (!has_reactive_state(program)) return;
  for (const Item& item : program.items) {
    const GlobalDecl* g = exported_global(item);
    if (!g || failed()) continue;
    auto block = std::make_unique<StmtBlock>();
    block->span = item.span;
    FnSource src;
    src.params = &no_params_;
    src.span = item.span;
    if (g->is_flux) {
      // Importers read a flux of a type they can name and hold as a value.
      const GlobalFlux* flux = find_global_flux(g->name);
      if (!flux || g->ty.kind == TypeExprKind::Auto || !is_reader_type(flux->ty)) continue;
      block->stmts.push_back(Stmt{ReturnStmt{Expr{IdentExpr{g->name}, item.span}}, item.span});
      src.name = flux_reader_name(g->name);
      src.ret = &g->ty;
    } else {
      if (g->is_const || !global_types.contains(g->name)) continue;
      src.name = change_notifier_name(g->name);
      src.ret = &void_type_;
      src.notify.push_back(g->name);
    }
    src.blocks = {block.get()};
    reactive_blocks_.push_back(std::move(block));
    exported_fns.insert(src.name);
    lower_function(src);
    if (g->is_flux || failed()) continue;
    // The same marking without the watches, which a batch defers.
    src.name = stale_notifier_name(g->name);
    exported_fns.insert(src.name);
    lowering_init_globals = true;
    lower_function(src);
    lowering_init_globals = false;
  }
}

bool FnLowerer::names_module_global(const std::string& name) const {
  auto it = var_slots_.find(name);
  if (it == var_slots_.end()) return module_.global_types.contains(name);
  return body_.local(it->second).name == name + "_global";
}

std::vector<std::string> FnLowerer::notify_imported_write(const std::string& name) {
  std::vector<std::string> sources{name};
  auto notified = module_.notified_globals.find(name);
  if (notified == module_.notified_globals.end() || !names_module_global(name)) return sources;
  // The module first: the importer's own watches may read its fluxes.
  if (batch_notified_) {
    push(Inst::Call{std::nullopt, ModuleLowerer::stale_notifier_name(name), {}, IrType::void_()});
    if (!contains(*batch_notified_, name)) batch_notified_->push_back(name);
  } else {
    push(Inst::Call{std::nullopt, ModuleLowerer::change_notifier_name(name), {}, IrType::void_()});
  }
  std::vector<std::string> stale;
  for (const auto& [flux, f] : module_.imported_fluxes) {
    if (f.module_name == notified->second && contains(f.reaches, name)) stale.push_back(flux);
  }
  // In a fixed order, so that every build emits the same code.
  std::sort(stale.begin(), stale.end());
  sources.insert(sources.end(), stale.begin(), stale.end());
  return sources;
}

void FnLowerer::flush_batch_notified(std::vector<std::string> names) {
  for (const std::string& name : names) {
    push(Inst::Call{std::nullopt, ModuleLowerer::change_notifier_name(name), {}, IrType::void_()});
  }
}

bool FnLowerer::reads_imported_state(const std::vector<std::string>& deps) const {
  std::vector<std::string> work = deps;
  std::vector<std::string> seen;
  while (!work.empty()) {
    std::string n = std::move(work.back());
    work.pop_back();
    if (contains(seen, n)) continue;
    seen.push_back(n);
    if (module_.imported_fluxes.contains(n)) return true;
    bool imported = std::any_of(module_.module.globals.begin(), module_.module.globals.end(),
                                [&](const Global& g) { return g.name == n && g.linkage == GlobalLinkage::Imported; });
    if (imported) return true;
    if (auto it = fluxes_.find(n); it != fluxes_.end())
      work.insert(work.end(), it->second.deps.begin(), it->second.deps.end());
    if (const GlobalFlux* g = module_.find_global_flux(n)) work.insert(work.end(), g->deps.begin(), g->deps.end());
  }
  return false;
}

}  // namespace vevez::ir
