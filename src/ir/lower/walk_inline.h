#pragma once
// The visits of walk.h with their callbacks inlined, for the walks that run
// over every function body: a std::function call per node cost more than the
// visit itself. walk.h's functions are these behind std::function.

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory_resource>
#include <vector>

#include "parser/ast.h"
#include "support/check.h"

namespace vevez::ir {

// Calls f for every expression directly below e.
template <class F>
void each_child_expr(const Expr& e, F&& f) {
  switch (e.kind()) {
    case ExprKind::IntLit:
    case ExprKind::FloatLit:
    case ExprKind::BoolLit:
    case ExprKind::StringLit:
    case ExprKind::CharLit:
    case ExprKind::Null:
    case ExprKind::Ident:
    case ExprKind::EnumPath: return;
    case ExprKind::Binary: {
      const auto& b = e.as<BinaryExpr>();
      f(*b.lhs);
      f(*b.rhs);
      return;
    }
    case ExprKind::Unary: f(*e.as<UnaryExpr>().operand); return;
    case ExprKind::Assign: {
      const auto& a = e.as<AssignExpr>();
      f(*a.target);
      f(*a.value);
      return;
    }
    case ExprKind::Call: {
      const auto& c = e.as<CallExpr>();
      f(*c.callee);
      for (const Expr& a : c.args) f(a);
      return;
    }
    case ExprKind::Field: f(*e.as<FieldExpr>().object); return;
    case ExprKind::OptionalField: f(*e.as<OptionalFieldExpr>().object); return;
    case ExprKind::Index: {
      const auto& i = e.as<IndexExpr>();
      f(*i.object);
      f(*i.index);
      return;
    }
    case ExprKind::ArrayLit:
      for (const Expr& x : e.as<ArrayLitExpr>().elements) f(x);
      return;
    case ExprKind::MapLit:
      for (const MapEntry& m : e.as<MapLitExpr>().entries) {
        f(m.key);
        f(m.value);
      }
      return;
    case ExprKind::StructLit:
      for (const FieldInit& fi : e.as<StructLitExpr>().fields) f(fi.value);
      return;
    case ExprKind::Lambda: return;  // a body of its own
    case ExprKind::Conditional: {
      const auto& c = e.as<ConditionalExpr>();
      f(*c.cond);
      f(*c.then_value);
      f(*c.else_value);
      return;
    }
    case ExprKind::MatchExpr: {
      const auto& m = e.as<MatchExpr>();
      f(*m.scrutinee);
      for (const MatchArm& a : m.arms) {
        if (a.guard) f(*a.guard);
        f(*a.body);
      }
      return;
    }
    case ExprKind::Await: f(*e.as<AwaitExpr>().operand); return;
    case ExprKind::Spawn: f(*e.as<SpawnExpr>().call); return;
    case ExprKind::Try: f(*e.as<TryExpr>().operand); return;
    case ExprKind::Interp:
      for (const InterpSegment& s : e.as<InterpExpr>().parts) {
        if (!s.is_text()) f(s.expr());
      }
      return;
    case ExprKind::GenericCall: f(*e.as<GenericCallExpr>().callee); return;
    case ExprKind::TypeTest: f(*e.as<TypeTestExpr>().operand); return;
    case ExprKind::Cast: f(*e.as<CastExpr>().operand); return;
    case ExprKind::AddressOf: f(*e.as<AddressOfExpr>().operand); return;
    case ExprKind::Alloc: f(*e.as<AllocExpr>().count); return;
    case ExprKind::PeekUntrack: f(*e.as<PeekUntrackExpr>().operand); return;
    case ExprKind::PostInc: f(*e.as<PostIncExpr>().operand); return;
    case ExprKind::PostDec: f(*e.as<PostDecExpr>().operand); return;
  }
  VEVEZ_UNREACHABLE("expression kind");
}

// Calls on_expr for every expression and on_stmts for every statement list
// directly below s.
template <class OnExpr, class OnStmts>
void each_part(const Stmt& s, OnExpr&& on_expr, OnStmts&& on_stmts) {
  switch (s.kind()) {
    case StmtKind::VarDecl: {
      const auto& d = s.as<VarDeclStmt>();
      if (d.init) on_expr(*d.init);
      return;
    }
    case StmtKind::ExprStmt: on_expr(s.as<ExprStmt>().expr); return;
    case StmtKind::Return: {
      const auto& r = s.as<ReturnStmt>();
      if (r.value) on_expr(*r.value);
      return;
    }
    case StmtKind::If: {
      const auto& i = s.as<IfStmt>();
      on_expr(i.cond);
      on_stmts(i.then_block.stmts);
      for (const ElseIf& ei : i.else_ifs) {
        on_expr(ei.cond);
        on_stmts(ei.block.stmts);
      }
      if (i.else_block) on_stmts(i.else_block->stmts);
      return;
    }
    case StmtKind::Match: {
      const auto& m = s.as<MatchStmt>();
      on_expr(m.scrutinee);
      for (const MatchArm& a : m.arms) {
        if (a.guard) on_expr(*a.guard);
        on_expr(*a.body);
      }
      return;
    }
    case StmtKind::CFor: {
      const auto& f = s.as<CForStmt>();
      each_part(*f.init, on_expr, on_stmts);
      on_expr(f.cond);
      on_expr(f.step);
      on_stmts(f.body.stmts);
      return;
    }
    case StmtKind::ForIn: {
      const auto& f = s.as<ForInStmt>();
      on_expr(f.iterable);
      on_stmts(f.body.stmts);
      return;
    }
    case StmtKind::While: {
      const auto& w = s.as<WhileStmt>();
      on_expr(w.cond);
      on_stmts(w.body.stmts);
      return;
    }
    case StmtKind::DoWhile: {
      const auto& w = s.as<DoWhileStmt>();
      on_stmts(w.body.stmts);
      on_expr(w.cond);
      return;
    }
    case StmtKind::Break:
    case StmtKind::Continue: return;
    case StmtKind::Try: {
      const auto& t = s.as<TryStmt>();
      on_stmts(t.body.stmts);
      for (const CatchClause& c : t.catches) on_stmts(c.body.stmts);
      if (t.finally_block) on_stmts(t.finally_block->stmts);
      return;
    }
    case StmtKind::Watch: {
      const auto& w = s.as<WatchStmt>();
      for (const Expr& d : w.deps) on_expr(d);
      on_stmts(w.body.stmts);
      return;
    }
    case StmtKind::Unsafe: on_stmts(s.as<UnsafeStmt>().block.stmts); return;
    case StmtKind::Batch: on_stmts(s.as<BatchStmt>().block.stmts); return;
    case StmtKind::Cleanup: on_stmts(s.as<CleanupStmt>().block.stmts); return;
    case StmtKind::Block: on_stmts(s.as<BlockStmt>().block.stmts); return;
  }
  VEVEZ_UNREACHABLE("statement kind");
}

namespace detail {
// The walk below root, with the list of what is left to visit handed in.
template <class List, class Visit>
void preorder_below(const Expr& root, Visit& visit, List& pending) {
  const auto push_children = [&](const Expr& e) {
    const size_t first = pending.size();
    each_child_expr(e, [&](const Expr& child) { pending.push_back(&child); });
    // Last first, so that the first child is visited next.
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
  };
  push_children(root);
  while (!pending.empty()) {
    const Expr& e = *pending.back();
    pending.pop_back();
    if (visit(e)) push_children(e);
  }
}
}  // namespace detail

// Visits root and the expressions below it, each before its children and the
// children in order, going below one only when visit answers true.
template <class Visit>
void each_expr_preorder(const Expr& root, Visit&& visit) {
  // Most walks cover a few expressions: a leaf is visited without any list,
  // and the list starts in a buffer of its own rather than on the heap.
  if (!visit(root)) return;
  std::array<std::byte, 512> buffer;
  std::pmr::monotonic_buffer_resource arena(buffer.data(), buffer.size());
  std::pmr::vector<const Expr*> pending(&arena);
  pending.reserve(32);
  detail::preorder_below(root, visit, pending);
}

// The same with the list of what is left handed in, for a walk over many
// roots: one list serves them all, and a root costs no set-up of its own.
template <class Visit>
void each_expr_preorder(const Expr& root, Visit&& visit, std::vector<const Expr*>& pending) {
  if (!visit(root)) return;
  pending.clear();
  detail::preorder_below(root, visit, pending);
}

}  // namespace vevez::ir
