// Name graphs and write sets: the cycle search behind E0270 and E0277, the
// record of declared locals behind W0201, and the outer writes of a block
// behind E0251. Nothing here reports; the callers turn answers into errors.

#include <algorithm>
#include <vector>

#include "semantic/check_internal.h"

namespace vevez {

namespace {

bool holds(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

void add_name(std::vector<std::string>& names, std::string_view name) {
  if (!holds(names, name)) names.emplace_back(name);
}

std::optional<std::vector<std::string>> find_cycle(const NameGraph& graph, std::string_view name) {
  std::vector<std::string> path{std::string(name)};
  OrderedSet visited;
  if (find_path(graph, name, name, path, visited)) return path;
  return std::nullopt;
}

// Depth first with an explicit stack, so a long chain of declarations cannot
// exhaust the call stack. Each frame walks one node's list in order.
bool find_path(const NameGraph& graph, std::string_view start, std::string_view target, std::vector<std::string>& path,
               OrderedSet& visited) {
  const std::vector<std::string>* first = graph.find(start);
  if (!first || first->empty()) return false;
  struct Frame {
    const std::vector<std::string>* list;
    size_t next;
  };
  std::vector<Frame> stack{{first, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.list->size()) {
      stack.pop_back();
      if (!stack.empty()) path.pop_back();  // the node this frame searched from
      continue;
    }
    const std::string& name = (*frame.list)[frame.next++];
    if (name == target) {
      path.push_back(name);
      return true;
    }
    const std::vector<std::string>* list = graph.find(name);
    if (!list || visited.contains(name)) continue;
    visited.insert(name);
    if (list->empty()) continue;  // a dead end: entered, answers no at once
    path.push_back(name);
    stack.push_back(Frame{list, 0});
  }
  return false;
}

void record_local_declaration(CheckContext& ctx, std::string_view name, Span span) {
  if (name == "self" || (!name.empty() && name.front() == '_')) return;
  ctx.declared_locals.insert(std::string(name), span);
}

std::optional<std::string_view> assignment_root_name(const Expr& target) {
  const Expr* e = &target;
  for (;;) {
    if (const auto* ident = e->get_if<IdentExpr>()) return ident->name;
    if (const auto* field = e->get_if<FieldExpr>()) {
      e = field->object.get();
    } else if (const auto* index = e->get_if<IndexExpr>()) {
      e = index->object.get();
    } else {
      return std::nullopt;
    }
  }
}

namespace {

void note_write(const Expr& e, const std::vector<std::string>& declared, std::vector<OuterWrite>& writes) {
  const auto* assign = e.get_if<AssignExpr>();
  if (!assign) return;
  std::optional<std::string_view> root = assignment_root_name(*assign->target);
  if (root && !holds(declared, *root)) writes.push_back(OuterWrite{std::string(*root), e.span});
}

// A nested block: what it declares is gone after it, as its scope is.
void collect_scoped(const StmtBlock& block, std::vector<std::string>& declared, std::vector<OuterWrite>& writes,
                    std::optional<std::string_view> bound = std::nullopt) {
  const size_t before = declared.size();
  if (bound) declared.emplace_back(*bound);
  collect_outer_writes(block.stmts, declared, writes);
  declared.resize(before);
}

}  // namespace

// Every statement kind is entered: a write hidden in a match arm, a try or an
// unsafe block races like any other.
void collect_outer_writes(std::span<const Stmt> stmts, std::vector<std::string>& declared,
                          std::vector<OuterWrite>& writes) {
  for (const Stmt& stmt : stmts) {
    switch (stmt.kind()) {
      case StmtKind::VarDecl: declared.push_back(stmt.as<VarDeclStmt>().name); break;
      case StmtKind::ExprStmt: note_write(stmt.as<ExprStmt>().expr, declared, writes); break;
      case StmtKind::If: {
        const auto& s = stmt.as<IfStmt>();
        collect_scoped(s.then_block, declared, writes);
        for (const ElseIf& branch : s.else_ifs) collect_scoped(branch.block, declared, writes);
        if (s.else_block) collect_scoped(*s.else_block, declared, writes);
        break;
      }
      case StmtKind::Match:
        for (const MatchArm& arm : stmt.as<MatchStmt>().arms) {
          const size_t before = declared.size();
          if (const auto* name = arm.pattern.get_if<NamePattern>()) declared.push_back(name->name);
          if (const auto* variant = arm.pattern.get_if<VariantPattern>(); variant && variant->binding) {
            declared.push_back(*variant->binding);
          }
          if (const auto* typed = arm.pattern.get_if<TypedPattern>(); typed && typed->binding) {
            declared.push_back(*typed->binding);
          }
          note_write(*arm.body, declared, writes);
          declared.resize(before);
        }
        break;
      case StmtKind::CFor: {
        // The head's declaration lives as long as the loop.
        const auto& s = stmt.as<CForStmt>();
        const size_t before = declared.size();
        if (s.init) collect_outer_writes(std::span<const Stmt>(s.init.get(), 1), declared, writes);
        note_write(s.step, declared, writes);
        collect_outer_writes(s.body.stmts, declared, writes);
        declared.resize(before);
        break;
      }
      case StmtKind::ForIn: {
        // The loop variable and what the body declares are gone after the loop.
        const auto& s = stmt.as<ForInStmt>();
        collect_scoped(s.body, declared, writes, s.name);
        break;
      }
      case StmtKind::While: collect_scoped(stmt.as<WhileStmt>().body, declared, writes); break;
      case StmtKind::DoWhile: collect_scoped(stmt.as<DoWhileStmt>().body, declared, writes); break;
      case StmtKind::Try: {
        const auto& s = stmt.as<TryStmt>();
        collect_scoped(s.body, declared, writes);
        for (const CatchClause& c : s.catches) collect_scoped(c.body, declared, writes, c.name);
        if (s.finally_block) collect_scoped(*s.finally_block, declared, writes);
        break;
      }
      case StmtKind::Watch: collect_scoped(stmt.as<WatchStmt>().body, declared, writes); break;
      case StmtKind::Unsafe: collect_scoped(stmt.as<UnsafeStmt>().block, declared, writes); break;
      case StmtKind::Batch: collect_scoped(stmt.as<BatchStmt>().block, declared, writes); break;
      case StmtKind::Cleanup: collect_scoped(stmt.as<CleanupStmt>().block, declared, writes); break;
      case StmtKind::Block: collect_scoped(stmt.as<BlockStmt>().block, declared, writes); break;
      case StmtKind::Return:
      case StmtKind::Break:
      case StmtKind::Continue: break;
    }
  }
}

// An explicit stack instead of a recursion per operand, so that a chain of
// thousands of links needs no stack of its own; the children are pushed last
// first, so the names come out in the order the source reads them.
void collect_expr_names(const Expr& root, std::vector<std::string>& names) {
  std::vector<const Expr*> pending{&root};
  while (!pending.empty()) {
    const Expr& expr = *pending.back();
    pending.pop_back();
    // Only these kinds are entered; literals, assignments, aggregates other
    // than arrays, closures, matches, tasks, `?`, generic calls, type tests,
    // pointer forms, steps and enum paths add nothing.
    if (const IdentExpr* id = expr.get_if<IdentExpr>()) {
      add_name(names, id->name);
    } else if (const BinaryExpr* b = expr.get_if<BinaryExpr>()) {
      pending.push_back(b->rhs.get());
      pending.push_back(b->lhs.get());
    } else if (const IndexExpr* ix = expr.get_if<IndexExpr>()) {
      pending.push_back(ix->index.get());
      pending.push_back(ix->object.get());
    } else if (const UnaryExpr* u = expr.get_if<UnaryExpr>()) {
      pending.push_back(u->operand.get());
    } else if (const CallExpr* call = expr.get_if<CallExpr>()) {
      // A called function's name is not a name the value depends on.
      for (auto it = call->args.rbegin(); it != call->args.rend(); ++it) pending.push_back(&*it);
      if (!call->callee->is<IdentExpr>()) pending.push_back(call->callee.get());
    } else if (const FieldExpr* f = expr.get_if<FieldExpr>()) {
      pending.push_back(f->object.get());
    } else if (const OptionalFieldExpr* of = expr.get_if<OptionalFieldExpr>()) {
      pending.push_back(of->object.get());
    } else if (const ArrayLitExpr* arr = expr.get_if<ArrayLitExpr>()) {
      for (auto it = arr->elements.rbegin(); it != arr->elements.rend(); ++it) pending.push_back(&*it);
    } else if (const ConditionalExpr* c = expr.get_if<ConditionalExpr>()) {
      pending.push_back(c->else_value.get());
      pending.push_back(c->then_value.get());
      pending.push_back(c->cond.get());
    } else if (const InterpExpr* interp = expr.get_if<InterpExpr>()) {
      for (auto it = interp->parts.rbegin(); it != interp->parts.rend(); ++it) {
        if (!it->is_text()) pending.push_back(&it->expr());
      }
    } else if (const CastExpr* cast = expr.get_if<CastExpr>()) {
      pending.push_back(cast->operand.get());
    }
  }
}

}  // namespace vevez
