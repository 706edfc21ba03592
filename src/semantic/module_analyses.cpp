// Analyses that look beyond one expression: functions started on another
// thread that reach module state (E0252), flux values and module variables
// that derive from themselves (E0270, E0277), and watches that write what they
// watch (E0275).
//
// Needs: every body checked (call_graph, module_touches, spawn_sites and
// parallel_calls complete) for the thread analysis; collection done
// (flux_deps, init_deps, module_vars) for the cycle checks.

#include <deque>

#include "semantic/check_internal.h"

namespace vevez {

namespace {

constexpr std::string_view kArrow = " \xE2\x86\x92 ";  // " → "

// What a breadth-first walk from a thread root found first.
struct ThreadHit {
  std::string function;
  std::string variable;
  std::vector<std::string> path;  // root excluded, hit function included
};

struct WalkItem {
  std::string function;
  std::vector<std::string> path;
};

std::optional<ThreadHit> walk_from(const CheckContext& ctx, const std::string& root) {
  OrderedSet visited;
  visited.insert(root);
  std::deque<WalkItem> queue;
  queue.push_back(WalkItem{root, {}});
  while (!queue.empty()) {
    WalkItem item = std::move(queue.front());
    queue.pop_front();
    if (const std::vector<std::string>* touched = ctx.module_touches.find(item.function); touched && !touched->empty()) {
      return ThreadHit{std::move(item.function), touched->front(), std::move(item.path)};
    }
    const std::vector<std::string>* callees = ctx.call_graph.find(item.function);
    if (!callees) continue;
    for (const std::string& callee : *callees) {
      if (!visited.insert(callee)) continue;
      std::vector<std::string> path = item.path;
      path.push_back(callee);
      queue.push_back(WalkItem{callee, std::move(path)});
    }
  }
  return std::nullopt;
}

std::string join_path(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += kArrow;
    out += names[i];
  }
  return out;
}

bool holds(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& n : names) {
    if (n == name) return true;
  }
  return false;
}

void add_name(std::vector<std::string>& names, std::string_view name) {
  if (!holds(names, name)) names.emplace_back(name);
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

  // A walk depends only on its root's name; many spawns of one worker walk once.
  OrderedMap<std::optional<ThreadHit>> walks;
  for (const ThreadRoot& root : roots) {
    const std::optional<ThreadHit>* hit = walks.find(root.name);
    if (!hit) hit = &walks.insert(std::string(root.name), walk_from(ctx, std::string(root.name)));
    if (!*hit) continue;

    std::string subject = root.from_parallel_for ? "the body of `parallel for`, calling `" + std::string(root.name) + "`,"
                                                 : "`" + std::string(root.name) + "`";
    std::string through = (*hit)->function == root.name ? std::string() : join_path((*hit)->path);
    push_error(ctx, SemanticErrorKind::ModuleStateFromThread{std::move(subject), (*hit)->variable, std::move(through)},
               root.span);
  }
}

void check_flux_cycle(CheckContext& ctx, std::string_view name, Span item_span) {
  if (std::optional<std::vector<std::string>> cycle = find_cycle(ctx.flux_deps, name)) {
    push_error(ctx, SemanticErrorKind::FluxCycle{std::move(*cycle)}, item_span);
  }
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

void check_watch_self_write(CheckContext& ctx, std::span<const Expr> watched, std::span<const Stmt> body,
                            Span span) {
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
    if (holds(names, w)) {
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
      case StmtKind::ExprStmt:
        collect_written_names_expr(stmt.as<ExprStmt>().expr, names);
        break;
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
      case StmtKind::ForIn:
        collect_written_names_block(stmt.as<ForInStmt>().body, names);
        break;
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
      case StmtKind::Watch:
        collect_written_names_block(stmt.as<WatchStmt>().body, names);
        break;
      case StmtKind::Unsafe:
        collect_written_names_block(stmt.as<UnsafeStmt>().block, names);
        break;
      case StmtKind::Batch:
        collect_written_names_block(stmt.as<BatchStmt>().block, names);
        break;
      case StmtKind::Cleanup:
        collect_written_names_block(stmt.as<CleanupStmt>().block, names);
        break;
      case StmtKind::Block:
        collect_written_names_block(stmt.as<BlockStmt>().block, names);
        break;
      case StmtKind::Break:
      case StmtKind::Continue:
        break;
    }
  }
}

void collect_written_names_expr(const Expr& expr, std::vector<std::string>& names) {
  switch (expr.kind()) {
    case ExprKind::Assign: {
      const AssignExpr& a = expr.as<AssignExpr>();
      // A field or an element written is not the watched name itself.
      if (const IdentExpr* target = a.target->get_if<IdentExpr>()) add_name(names, target->name);
      collect_written_names_expr(*a.value, names);
      break;
    }
    case ExprKind::PostInc:
      if (const IdentExpr* target = expr.as<PostIncExpr>().operand->get_if<IdentExpr>()) add_name(names, target->name);
      break;
    case ExprKind::PostDec:
      if (const IdentExpr* target = expr.as<PostDecExpr>().operand->get_if<IdentExpr>()) add_name(names, target->name);
      break;
    case ExprKind::Binary: {
      const BinaryExpr& b = expr.as<BinaryExpr>();
      collect_written_names_expr(*b.lhs, names);
      collect_written_names_expr(*b.rhs, names);
      break;
    }
    case ExprKind::Unary:
      collect_written_names_expr(*expr.as<UnaryExpr>().operand, names);
      break;
    case ExprKind::PeekUntrack:
      collect_written_names_expr(*expr.as<PeekUntrackExpr>().operand, names);
      break;
    case ExprKind::Cast:
      collect_written_names_expr(*expr.as<CastExpr>().operand, names);
      break;
    case ExprKind::Call:
      for (const Expr& arg : expr.as<CallExpr>().args) collect_written_names_expr(arg, names);
      break;
    case ExprKind::IntLit: case ExprKind::FloatLit: case ExprKind::BoolLit: case ExprKind::StringLit:
    case ExprKind::CharLit: case ExprKind::Null: case ExprKind::Ident: case ExprKind::Field:
    case ExprKind::OptionalField: case ExprKind::Index: case ExprKind::ArrayLit: case ExprKind::MapLit:
    case ExprKind::StructLit: case ExprKind::Lambda: case ExprKind::Conditional: case ExprKind::MatchExpr:
    case ExprKind::Await: case ExprKind::Spawn: case ExprKind::Try: case ExprKind::Interp:
    case ExprKind::GenericCall: case ExprKind::TypeTest: case ExprKind::AddressOf: case ExprKind::Alloc:
    case ExprKind::EnumPath:
      break;
  }
}

}  // namespace vevez
