// Analyses that look beyond one expression: functions started on another
// thread that reach module state (E0252), flux values and module variables
// that derive from themselves (E0270, E0277), and watches that write what they
// watch (E0275).
//
// Needs: every body checked (call_graph, module_touches, spawn_sites and
// parallel_calls complete) for the thread analysis; collection done
// (flux_deps, init_deps, module_vars) for the cycle checks.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "semantic/check_internal.h"
#include "support/components.h"

namespace vevez {

namespace {

constexpr std::string_view kArrow = " \xE2\x86\x92 ";  // " → "

// The call graph with small ids, for walks that start at many roots.
class ThreadGraph {
 public:
  explicit ThreadGraph(const CheckContext& ctx) {
    for (const auto& [caller, callees] : ctx.call_graph) {
      uint32_t from = id_of(caller);
      for (const std::string& callee : callees) {
        uint32_t to = id_of(callee);
        callees_[from].push_back(to);
      }
    }
    for (const auto& [fn, touched] : ctx.module_touches) {
      if (!touched.empty()) touches_[id_of(fn)] = &touched;
    }
    mark_reaching();
  }

  // What the breadth-first walk from `root` meets first: the function that
  // touches module state, the first variable it touches and the call path to
  // it (root excluded, that function included).
  struct Hit {
    std::string_view function;
    std::string_view variable;
    std::vector<std::string_view> path;
  };
  std::optional<Hit> walk_from(std::string_view root) {
    const uint32_t* found = ids_.find(root);
    if (!found || !reaching_[*found]) return std::nullopt;
    ++stamp_;
    queue_.clear();
    queue_.push_back(*found);
    seen_[*found] = stamp_;
    parent_[*found] = kNone;
    for (size_t head = 0; head < queue_.size(); ++head) {
      const uint32_t fn = queue_[head];
      if (touches_[fn]) return hit_at(fn);
      for (uint32_t callee : callees_[fn]) {
        // A callee that reaches no module state can be neither the hit nor on its path.
        if (seen_[callee] == stamp_ || !reaching_[callee]) continue;
        seen_[callee] = stamp_;
        parent_[callee] = fn;
        queue_.push_back(callee);
      }
    }
    return std::nullopt;
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  uint32_t id_of(std::string_view name) {
    if (const uint32_t* id = ids_.find(name)) return *id;
    const auto id = static_cast<uint32_t>(names_.size());
    ids_.insert(std::string(name), id);
    names_.push_back(name);
    callees_.emplace_back();
    touches_.push_back(nullptr);
    return id;
  }

  // Which functions reach a toucher at all, through the callers of each toucher.
  void mark_reaching() {
    const size_t n = names_.size();
    std::vector<std::vector<uint32_t>> callers(n);
    for (uint32_t from = 0; from < n; ++from) {
      for (uint32_t to : callees_[from]) callers[to].push_back(from);
    }
    reaching_.assign(n, false);
    std::vector<uint32_t> pending;
    for (uint32_t fn = 0; fn < n; ++fn) {
      if (touches_[fn]) {
        reaching_[fn] = true;
        pending.push_back(fn);
      }
    }
    while (!pending.empty()) {
      uint32_t fn = pending.back();
      pending.pop_back();
      for (uint32_t caller : callers[fn]) {
        if (reaching_[caller]) continue;
        reaching_[caller] = true;
        pending.push_back(caller);
      }
    }
    seen_.assign(n, 0);
    parent_.assign(n, kNone);
  }

  Hit hit_at(uint32_t fn) {
    Hit hit{names_[fn], touches_[fn]->front(), {}};
    for (uint32_t at = fn; parent_[at] != kNone; at = parent_[at]) hit.path.push_back(names_[at]);
    std::reverse(hit.path.begin(), hit.path.end());
    return hit;
  }

  OrderedMap<uint32_t> ids_;
  std::vector<std::string_view> names_;  // point into ctx's tables and the ids' keys
  std::vector<std::vector<uint32_t>> callees_;
  std::vector<const std::vector<std::string>*> touches_;
  std::vector<bool> reaching_;
  std::vector<uint32_t> seen_;
  std::vector<uint32_t> parent_;
  std::vector<uint32_t> queue_;
  uint32_t stamp_ = 0;
};

std::string join_path(const std::vector<std::string_view>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += kArrow;
    out += names[i];
  }
  return out;
}

void collect_written_names_block(const StmtBlock& block, std::vector<std::string>& names) {
  collect_written_names(block.stmts, names);
}

}  // namespace

void check_thread_reachability(CheckContext& ctx) {
  struct ThreadRoot {
    std::string_view name;
    Span span;
    bool from_parallel_for;
  };
  std::vector<ThreadRoot> roots;
  roots.reserve(ctx.spawn_sites.size() + ctx.parallel_calls.size());
  for (const SpawnSite& s : ctx.spawn_sites) roots.push_back(ThreadRoot{s.callee, s.span, false});
  for (const ParallelCall& c : ctx.parallel_calls) roots.push_back(ThreadRoot{c.callee, c.span, true});
  if (roots.empty()) return;

  // Errors are collected first: the walks read the context's tables.
  std::vector<SemanticError> found;
  {
    ThreadGraph graph(ctx);
    // A walk depends only on its root's name; many spawns of one worker walk once.
    OrderedMap<std::optional<ThreadGraph::Hit>> walks;
    for (const ThreadRoot& root : roots) {
      const std::optional<ThreadGraph::Hit>* hit = walks.find(root.name);
      if (!hit) hit = &walks.insert(std::string(root.name), graph.walk_from(root.name));
      if (!*hit) continue;

      std::string name(root.name);
      std::string subject =
          root.from_parallel_for ? "the body of `parallel for`, calling `" + name + "`," : "`" + name + "`";
      std::string through = (*hit)->function == root.name ? std::string() : join_path((*hit)->path);
      found.push_back(SemanticError{SemanticErrorKind::ModuleStateFromThread{
                                        std::move(subject), std::string((*hit)->variable), std::move(through)},
                                    root.span});
    }
  }
  for (SemanticError& e : found) push_error(ctx, std::move(e.kind), e.span);
}

void check_flux_cycle(CheckContext& ctx, std::string_view name, Span item_span) {
  if (std::optional<std::vector<std::string>> cycle = find_cycle(ctx.flux_deps, name)) {
    push_error(ctx, SemanticErrorKind::FluxCycle{std::move(*cycle)}, item_span);
  }
}

OrderedSet init_cycle_members(const CheckContext& ctx) {
  // Components over the variables with an initialiser; an edge goes to a name that has an initialiser of its own (a
  // module variable without one ends every path through it).
  const auto n = static_cast<uint32_t>(ctx.init_deps.size());
  OrderedMap<uint32_t> ids;
  for (uint32_t v = 0; v < n; ++v) ids.insert(ctx.init_deps.at_position(v).first, v);
  std::vector<std::vector<uint32_t>> next(n);
  for (uint32_t v = 0; v < n; ++v) {
    for (const std::string& dep : ctx.init_deps.at_position(v).second) {
      if (const uint32_t* w = ids.find(dep); w && ctx.module_vars.contains(dep)) next[v].push_back(*w);
    }
  }

  std::vector<uint32_t> roots(n);
  for (uint32_t v = 0; v < n; ++v) roots[v] = v;
  OrderedSet members;
  for (const std::vector<uint32_t>& group : components::strongly_connected(next, roots)) {
    const uint32_t v = group.front();
    const bool cyclic = group.size() > 1 || std::find(next[v].begin(), next[v].end(), v) != next[v].end();
    if (!cyclic) continue;
    for (uint32_t member : group) members.insert(ctx.init_deps.at_position(member).first);
  }
  return members;
}

void check_init_cycle(CheckContext& ctx, std::string_view name, Span item_span) {
  // The initialisers' names reduced to module variables. Only the part reachable
  // from `name` can hold a cycle through it, so only that part is built: one
  // pass per variable stays proportional to what its initialiser reaches.
  NameGraph graph;
  std::vector<std::string_view> pending{name};
  while (!pending.empty()) {
    std::string_view current = pending.back();
    pending.pop_back();
    const std::vector<std::string>* deps = ctx.init_deps.find(current);
    if (!deps || graph.contains(current)) continue;
    std::vector<std::string>& kept = graph.insert(std::string(current), {});
    for (const std::string& dep : *deps) {
      if (!ctx.module_vars.contains(dep)) continue;
      kept.push_back(dep);
      pending.push_back(dep);
    }
  }
  if (std::optional<std::vector<std::string>> cycle = find_cycle(graph, name)) {
    push_error(ctx, SemanticErrorKind::InitCycle{std::move(*cycle)}, item_span);
  }
}

void check_watch_self_write(CheckContext& ctx, std::span<const Expr> watched, std::span<const Stmt> body, Span span) {
  std::vector<std::string> names;
  for (const Expr& e : watched) collect_expr_names(e, names);

  // Watching a flux value watches everything it derives from, transitively:
  // names appended here are visited by the same pass.
  if (!names.empty() && !ctx.flux_deps.empty()) {
    OrderedSet seen;
    for (const std::string& n : names) seen.insert(n);
    for (size_t i = 0; i < names.size(); ++i) {
      const std::vector<std::string>* deps = ctx.flux_deps.find(names[i]);
      if (!deps) continue;
      for (const std::string& dep : *deps) {
        if (seen.insert(dep)) names.push_back(dep);
      }
    }
  }
  if (names.empty()) return;

  std::vector<std::string> written;
  collect_written_names(body, written);
  for (const std::string& w : written) {
    if (std::find(names.begin(), names.end(), w) != names.end()) {
      push_error(ctx, SemanticErrorKind::WatchWritesWatched{w}, span);
      return;
    }
  }
}

void collect_written_names(std::span<const Stmt> stmts, std::vector<std::string>& names) {
  for (const Stmt& stmt : stmts) {
    switch (stmt.kind()) {
      case StmtKind::VarDecl:
        if (const auto& init = stmt.as<VarDeclStmt>().init) collect_written_names_expr(*init, names);
        break;
      case StmtKind::ExprStmt: collect_written_names_expr(stmt.as<ExprStmt>().expr, names); break;
      case StmtKind::Return:
        if (const auto& value = stmt.as<ReturnStmt>().value) collect_written_names_expr(*value, names);
        break;
      case StmtKind::If: {
        const IfStmt& s = stmt.as<IfStmt>();
        collect_written_names_expr(s.cond, names);
        collect_written_names_block(s.then_block, names);
        for (const ElseIf& e : s.else_ifs) {
          collect_written_names_expr(e.cond, names);
          collect_written_names_block(e.block, names);
        }
        if (s.else_block) collect_written_names_block(*s.else_block, names);
        break;
      }
      case StmtKind::Match: {
        // A write in an arm triggers the watch like any other: arms are looked at too.
        const MatchStmt& s = stmt.as<MatchStmt>();
        collect_written_names_expr(s.scrutinee, names);
        for (const MatchArm& arm : s.arms) {
          if (arm.guard) collect_written_names_expr(*arm.guard, names);
          collect_written_names_expr(*arm.body, names);
        }
        break;
      }
      case StmtKind::CFor: {
        const CForStmt& s = stmt.as<CForStmt>();
        // The head's statement: a declaration's initialiser, or an assignment such as `i = 0`.
        if (s.init) collect_written_names(std::span<const Stmt>(s.init.get(), 1), names);
        collect_written_names_expr(s.cond, names);
        collect_written_names_expr(s.step, names);
        collect_written_names_block(s.body, names);
        break;
      }
      case StmtKind::ForIn: collect_written_names_block(stmt.as<ForInStmt>().body, names); break;
      case StmtKind::While: {
        const WhileStmt& s = stmt.as<WhileStmt>();
        collect_written_names_expr(s.cond, names);
        collect_written_names_block(s.body, names);
        break;
      }
      case StmtKind::DoWhile: {
        const DoWhileStmt& s = stmt.as<DoWhileStmt>();
        collect_written_names_expr(s.cond, names);
        collect_written_names_block(s.body, names);
        break;
      }
      case StmtKind::Try: {
        // The protected body, every handler and the finally block all run inside the watch.
        const TryStmt& s = stmt.as<TryStmt>();
        collect_written_names_block(s.body, names);
        for (const CatchClause& c : s.catches) collect_written_names_block(c.body, names);
        if (s.finally_block) collect_written_names_block(*s.finally_block, names);
        break;
      }
      case StmtKind::Watch: collect_written_names_block(stmt.as<WatchStmt>().body, names); break;
      case StmtKind::Unsafe: collect_written_names_block(stmt.as<UnsafeStmt>().block, names); break;
      case StmtKind::Batch: collect_written_names_block(stmt.as<BatchStmt>().block, names); break;
      case StmtKind::Cleanup: collect_written_names_block(stmt.as<CleanupStmt>().block, names); break;
      case StmtKind::Block: collect_written_names_block(stmt.as<BlockStmt>().block, names); break;
      case StmtKind::Break:
      case StmtKind::Continue: break;
    }
  }
}

// An explicit stack, as collect_expr_names keeps, in the same order as a recursion.
void collect_written_names_expr(const Expr& root, std::vector<std::string>& names) {
  std::vector<const Expr*> pending{&root};
  while (!pending.empty()) {
    const Expr& expr = *pending.back();
    pending.pop_back();
    // Only these kinds are entered.
    if (const AssignExpr* a = expr.get_if<AssignExpr>()) {
      // A field or an element written is not the watched name itself.
      if (const IdentExpr* target = a->target->get_if<IdentExpr>()) add_name(names, target->name);
      pending.push_back(a->value.get());
    } else if (const PostIncExpr* inc = expr.get_if<PostIncExpr>()) {
      if (const IdentExpr* target = inc->operand->get_if<IdentExpr>()) add_name(names, target->name);
    } else if (const PostDecExpr* dec = expr.get_if<PostDecExpr>()) {
      if (const IdentExpr* target = dec->operand->get_if<IdentExpr>()) add_name(names, target->name);
    } else if (const BinaryExpr* b = expr.get_if<BinaryExpr>()) {
      pending.push_back(b->rhs.get());
      pending.push_back(b->lhs.get());
    } else if (const UnaryExpr* u = expr.get_if<UnaryExpr>()) {
      pending.push_back(u->operand.get());
    } else if (const PeekUntrackExpr* p = expr.get_if<PeekUntrackExpr>()) {
      pending.push_back(p->operand.get());
    } else if (const CastExpr* c = expr.get_if<CastExpr>()) {
      pending.push_back(c->operand.get());
    } else if (const CallExpr* call = expr.get_if<CallExpr>()) {
      for (auto it = call->args.rbegin(); it != call->args.rend(); ++it) pending.push_back(&*it);
    }
  }
}

}  // namespace vevez
