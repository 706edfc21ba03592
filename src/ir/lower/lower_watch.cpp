// Reactive values: flux variables recomputed at their reads when dirty, and
// watch bodies copied inline after every write that triggers them.

#include <algorithm>

#include "ir/lower/fn_lowerer.h"
#include "ir/lower/walk.h"
#include "ir/runtime_fns.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

bool contains(const std::vector<std::string>& names, const std::string& n) {
  return std::find(names.begin(), names.end(), n) != names.end();
}

}  // namespace

void collect_cleanups(const std::vector<Stmt>& stmts, std::vector<std::pair<const std::vector<Stmt>*, Span>>& out) {
  for (const Stmt& s : stmts) {
    switch (s.kind()) {
      case StmtKind::Cleanup: out.emplace_back(&s.as<CleanupStmt>().block.stmts, s.span); break;
      case StmtKind::If: {
        const auto& i = s.as<IfStmt>();
        collect_cleanups(i.then_block.stmts, out);
        for (const ElseIf& ei : i.else_ifs) collect_cleanups(ei.block.stmts, out);
        if (i.else_block) collect_cleanups(i.else_block->stmts, out);
        break;
      }
      case StmtKind::CFor: collect_cleanups(s.as<CForStmt>().body.stmts, out); break;
      case StmtKind::ForIn: collect_cleanups(s.as<ForInStmt>().body.stmts, out); break;
      case StmtKind::While: collect_cleanups(s.as<WhileStmt>().body.stmts, out); break;
      case StmtKind::DoWhile: collect_cleanups(s.as<DoWhileStmt>().body.stmts, out); break;
      case StmtKind::Batch: collect_cleanups(s.as<BatchStmt>().block.stmts, out); break;
      case StmtKind::Block: collect_cleanups(s.as<BlockStmt>().block.stmts, out); break;
      case StmtKind::VarDecl:
      case StmtKind::ExprStmt:
      case StmtKind::Return:
      case StmtKind::Match:
      case StmtKind::Break:
      case StmtKind::Continue:
      case StmtKind::Try:
      case StmtKind::Watch:
      case StmtKind::Unsafe: break;
    }
  }
}

size_t FnLowerer::watch_count() const {
  return (module_watches_ ? module_watches_->size() : 0) + local_watches_.size();
}

const TopWatch& FnLowerer::watch_at(size_t index) const {
  size_t n = module_watches_ ? module_watches_->size() : 0;
  if (index < n) return (*module_watches_)[index];
  VEVEZ_CHECK(index - n < local_watches_.size(), "watch index in range");
  return local_watches_[index - n];
}

void FnLowerer::declare_flux_var(const std::string& name, IrType ty, const Expr& expr) {
  LocalId slot = declare_var(name, ty, 1);
  // The first read computes the value; until then the slot holds a zero, so
  // that no path reads it unset.
  push(Inst::Store{Place::of(slot), zero_value(ty)});
  LocalId dirty = body_.new_local(IrType::ptr(IrType::i1()), name + "_dirty", 1);
  append_entry(Inst::StackAlloc{Place::of(dirty), IrType::i1()});
  push(Inst::Store{Place::of(dirty), Operand::constant(Const::int_(1), IrType::i1())});
  FluxVar f;
  collect_expr_names(expr, f.deps);
  f.ty = std::move(ty);
  f.expr = &expr;
  f.slot = slot;
  f.dirty = dirty;
  fluxes_[name] = std::move(f);
}

void FnLowerer::import_global_flux(const std::string& name) {
  if (fluxes_.contains(name)) return;
  const GlobalFlux* g = module_.find_global_flux(name);
  if (!g) return;
  // A local of the same name hides the module's flux.
  if (auto it = var_slots_.find(name); it != var_slots_.end() && body_.local(it->second).name != name + "_global") {
    return;
  }
  std::optional<LocalId> slot = resolve_var_slot(name);
  if (!slot) return;
  LocalId dirty = body_.new_local(IrType::ptr(IrType::i1()), name + "_dirty_global", 0);
  append_entry(Inst::Assign{Place::of(dirty), Operand::constant(Const::global_ptr(name + "__dirty"), IrType::str())});
  FluxVar f;
  f.deps = g->deps;
  f.ty = g->ty;
  f.expr = g->expr;
  f.slot = *slot;
  f.dirty = dirty;
  fluxes_[name] = std::move(f);
}

const FluxVar* FnLowerer::flux_in_scope(const std::string& name) const {
  auto it = fluxes_.find(name);
  if (it == fluxes_.end()) return nullptr;
  auto slot = var_slots_.find(name);
  if (slot == var_slots_.end() || slot->second != it->second.slot) return nullptr;
  return &it->second;
}

Operand FnLowerer::load_flux(const std::string& name) {
  const FluxVar* found = flux_in_scope(name);
  if (!found) return Operand::constant(Const::undef(), IrType::i32());
  if (contains(recomputing_fluxes_, name)) return read_local(found->slot);
  FluxVar f = *found;
  // Another module's code can change what it reads without marking it, so
  // such a flux is computed at every read.
  Operand c = reads_imported_state(f.deps) ? Operand::constant(Const::int_(1), IrType::i1()) : read_local(f.dirty);
  BlockId recompute = new_block(name + "_recompute");
  BlockId ready = new_block(name + "_ready");
  terminate(Terminator::Branch{std::move(c), recompute, ready});
  set_current(recompute);
  recomputing_fluxes_.push_back(name);
  Operand v = lower_sub(*f.expr);
  recomputing_fluxes_.pop_back();
  v = coerce_to(std::move(v), f.ty);
  // The slot outlives this read (a module flux outlives the function), so a
  // string is kept as its own copy, never as a borrowed or stack buffer. The
  // copy is made even of a text the flux's expression built: a value made by
  // one copy and only stored is what lets the earlier value be released when
  // the flux is computed again.
  if (f.ty == IrType::str()) {
    Operand owned = dup_string(v);
    if (owned.is_use() && v.is_use() && owned.place().is_local() && v.place().is_local() &&
        owned.place().local == v.place().local) {
      LocalId copy = new_temp(IrType::str(), DropKind::Free);
      push(Inst::Call{Place::of(copy), RuntimeFn::StrDup, {std::move(owned)}, IrType::str()});
      owned = Operand::use(copy);
    }
    v = std::move(owned);
  }
  push(Inst::Store{Place::of(f.slot), std::move(v)});
  push(Inst::Store{Place::of(f.dirty), Operand::constant(Const::int_(0), IrType::i1())});
  terminate(Terminator::Jump{ready});
  set_current(ready);
  return read_local(f.slot);
}

void FnLowerer::fire_watches(const std::string& w) {
  // Module fluxes that depend on the name, directly or through each other,
  // become fluxes of this function so that their flags can be marked.
  // Imported fluxes the write makes stale count as written too.
  // Most writes reach no flux, watch or importing module: they emit nothing,
  // and skip building the lists below.
  if (module_.global_fluxes.empty() && fluxes_.empty() && watch_count() == 0 &&
      (module_.notified_globals.empty() || !module_.notified_globals.contains(w))) {
    return;
  }
  const std::vector<std::string> sources = notify_imported_write(w);
  std::vector<std::string> work = sources;
  std::vector<std::string> reached;
  while (!work.empty()) {
    std::string m = std::move(work.back());
    work.pop_back();
    for (const auto& [fname, g] : module_.global_fluxes) {
      if (contains(g.deps, m) && !contains(reached, fname)) {
        reached.push_back(fname);
        work.push_back(fname);
        import_global_flux(fname);
      }
    }
  }
  if (fluxes_.empty() && watch_count() == 0) return;

  // Every flux in scope that depends on the name is stale from here on.
  std::vector<std::string> marked;
  work = sources;
  while (!work.empty()) {
    std::string m = std::move(work.back());
    work.pop_back();
    // In a fixed order, so that the flags are stored in the same order on
    // every build.
    std::vector<std::string> hits;
    for (const auto& [fname, f] : fluxes_) {
      if (contains(f.deps, m) && !contains(marked, fname)) hits.push_back(fname);
    }
    std::sort(hits.begin(), hits.end());
    for (std::string& h : hits) {
      marked.push_back(h);
      work.push_back(std::move(h));
    }
  }
  for (const std::string& name : marked) {
    push(Inst::Store{Place::of(fluxes_.at(name).dirty), Operand::constant(Const::int_(1), IrType::i1())});
  }

  for (size_t x = 0; x < watch_count(); ++x) {
    const TopWatch& watch = watch_at(x);
    bool triggered = false;
    for (const std::string& s : sources) triggered = triggered || contains(watch.triggers, s);
    for (const std::string& b : marked) triggered = triggered || contains(watch.triggers, b);
    if (!triggered) continue;
    if (batch_triggered_) {
      if (std::find(batch_triggered_->begin(), batch_triggered_->end(), x) == batch_triggered_->end()) {
        batch_triggered_->push_back(x);
      }
      continue;
    }
    if (std::find(firing_watches_.begin(), firing_watches_.end(), x) != firing_watches_.end()) continue;
    run_watch(x);
  }
}

void FnLowerer::run_watch(uint64_t index) {
  firing_watches_.push_back(index);
  // The entry is copied: lowering the body may add watches and move the list.
  TopWatch watch = watch_at(index);
  for (const auto& cleanup : watch.cleanups) lower_watch_body(*cleanup.first);
  lower_watch_body(*watch.body);
  firing_watches_.pop_back();
}

void FnLowerer::lower_watch_body(const std::vector<Stmt>& stmts) {
  BlockId w = new_block("watch");
  terminate(Terminator::Jump{w});
  set_current(w);
  lower_stmts(stmts);
  BlockId d = new_block("watch_done");
  jump_if_open(d);
  set_current(d);
}

void FnLowerer::lower_watch_stmt(const WatchStmt& w) {
  TopWatch tw;
  for (const Expr& t : w.deps) collect_expr_names(t, tw.triggers);
  tw.body = &w.body.stmts;
  tw.span = w.body.span;
  collect_cleanups(w.body.stmts, tw.cleanups);
  local_watches_.push_back(std::move(tw));
  lower_watch_body(w.body.stmts);
}

void FnLowerer::lower_batch(const BatchStmt& b) {
  std::optional<std::vector<uint64_t>> saved = std::move(batch_triggered_);
  std::optional<std::vector<std::string>> saved_notified = std::move(batch_notified_);
  batch_triggered_.emplace();
  batch_notified_.emplace();
  BlockId bb = new_block("batch");
  terminate(Terminator::Jump{bb});
  set_current(bb);
  lower_stmts(b.block.stmts);
  std::vector<uint64_t> list = std::move(*batch_triggered_);
  batch_triggered_ = std::move(saved);
  std::vector<std::string> notified = std::move(*batch_notified_);
  batch_notified_ = std::move(saved_notified);
  BlockId done = new_block("batch_done");
  jump_if_open(done);
  set_current(done);
  flush_batch_notified(std::move(notified));
  for (uint64_t x : list) {
    if (std::find(firing_watches_.begin(), firing_watches_.end(), x) != firing_watches_.end()) continue;
    run_watch(x);
  }
}

void FnLowerer::run_startup_watches() {
  if (!module_watches_) return;
  for (size_t i = 0; i < module_watches_->size(); ++i) {
    firing_watches_.push_back(i);
    lower_watch_body(*(*module_watches_)[i].body);
    firing_watches_.pop_back();
  }
}

}  // namespace vevez::ir
