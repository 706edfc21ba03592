// A name bound in a block stays bound to the block's end: after it, the same
// name is the outer variable again, which the lambda must capture. A nested
// lambda sees the names bound so far, and what it needs from outside is
// reported for the enclosing body too.

#include "ir/lower/closure_capture.h"

#include <unordered_set>

#include "ir/lower/map_kinds.h"
#include "ir/lower/walk.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

struct FreeVarWalk {
  std::vector<std::string> result;
  std::unordered_set<std::string> seen;

  void use(const std::string& name, const std::unordered_set<std::string>& bound) {
    if (bound.contains(name) || seen.contains(name)) return;
    seen.insert(name);
    result.push_back(name);
  }

  // Without a recursion per sub-expression: a chain may be thousands of links
  // long.
  void expr(const Expr& root, std::unordered_set<std::string>& bound) {
    for_each_expr_preorder(root, [&](const Expr& e) {
      if (const IdentExpr* id = e.get_if<IdentExpr>()) {
        use(id->name, bound);
        return false;
      }
      if (const LambdaExpr* l = e.get_if<LambdaExpr>()) {
        std::unordered_set<std::string> inner = bound;
        for (const LambdaParam& p : l->params) inner.insert(p.name);
        stmts(l->body.stmts, inner);
        return false;
      }
      if (const AssignExpr* a = e.get_if<AssignExpr>()) {
        // The value is evaluated before the target is written.
        expr(*a->value, bound);
        expr(*a->target, bound);
        return false;
      }
      return true;
    });
  }

  void stmts(const std::vector<Stmt>& list, std::unordered_set<std::string>& bound) {
    for (const Stmt& s : list) stmt(s, bound);
  }

  // The statements of a nested block, whose names end with it.
  void block(const std::vector<Stmt>& list, const std::unordered_set<std::string>& bound) {
    std::unordered_set<std::string> inner = bound;
    stmts(list, inner);
  }

  void stmt(const Stmt& s, std::unordered_set<std::string>& bound) {
    auto on_expr = [&](const Expr& e) { expr(e, bound); };
    auto on_stmts = [&](const std::vector<Stmt>& l) { block(l, bound); };
    switch (s.kind()) {
      case StmtKind::VarDecl: {
        const auto& d = s.as<VarDeclStmt>();
        if (d.init) expr(*d.init, bound);
        bound.insert(d.name);
        return;
      }
      case StmtKind::ForIn: {
        const auto& f = s.as<ForInStmt>();
        expr(f.iterable, bound);
        std::unordered_set<std::string> inner = bound;
        inner.insert(f.name);
        stmts(f.body.stmts, inner);
        return;
      }
      case StmtKind::CFor: {
        const auto& f = s.as<CForStmt>();
        std::unordered_set<std::string> inner = bound;
        stmt(*f.init, inner);
        expr(f.cond, inner);
        expr(f.step, inner);
        stmts(f.body.stmts, inner);
        return;
      }
      case StmtKind::Match: {
        const auto& m = s.as<MatchStmt>();
        expr(m.scrutinee, bound);
        for (const MatchArm& a : m.arms) {
          std::unordered_set<std::string> arm = bound;
          if (const ValuePattern* v = a.pattern.get_if<ValuePattern>()) expr(*v->value, arm);
          if (const NamePattern* n = a.pattern.get_if<NamePattern>(); n && n->name != "_") arm.insert(n->name);
          if (const VariantPattern* v = a.pattern.get_if<VariantPattern>(); v && v->binding) arm.insert(*v->binding);
          if (const TypedPattern* t = a.pattern.get_if<TypedPattern>(); t && t->binding) arm.insert(*t->binding);
          if (a.guard) expr(*a.guard, arm);
          expr(*a.body, arm);
        }
        return;
      }
      case StmtKind::Try: {
        const auto& t = s.as<TryStmt>();
        block(t.body.stmts, bound);
        for (const CatchClause& c : t.catches) {
          std::unordered_set<std::string> inner = bound;
          inner.insert(c.name);
          stmts(c.body.stmts, inner);
        }
        if (t.finally_block) block(t.finally_block->stmts, bound);
        return;
      }
      case StmtKind::ExprStmt:
      case StmtKind::Return:
      case StmtKind::If:
      case StmtKind::While:
      case StmtKind::DoWhile:
      case StmtKind::Break:
      case StmtKind::Continue:
      case StmtKind::Watch:
      case StmtKind::Unsafe:
      case StmtKind::Batch:
      case StmtKind::Cleanup:
      case StmtKind::Block: for_each_part(s, on_expr, on_stmts); return;
    }
  }
};

}  // namespace

std::vector<std::string> free_vars(const std::vector<Stmt>& body, const std::vector<std::string>& params) {
  FreeVarWalk walk;
  std::unordered_set<std::string> bound(params.begin(), params.end());
  walk.stmts(body, bound);
  return std::move(walk.result);
}

}  // namespace vevez::ir

namespace vevez::ir {

std::optional<CaptureRule> runtime_value_capture_rule(const IrType& c, bool optional) {
  if (is_any_type(c)) return CaptureRule{RuntimeFn::AnyHeapCopy, RuntimeFn::AnyHeapFree};
  if (c.is(IrTypeKind::Array) && !c.len && is_any_type(c.elem())) {
    return CaptureRule{RuntimeFn::AnyArrayDup, RuntimeFn::AnyArrayFree};
  }
  if (c == result_ptr_type()) return CaptureRule{RuntimeFn::ResultDup, RuntimeFn::ResultFree};
  if (c == IrType::ptr(IrType::struct_(std::string(kEnum))))
    return CaptureRule{RuntimeFn::EnumDup, RuntimeFn::EnumFree};
  // Arrays whose elements are records or rows of their own are copied deeply.
  if (c == IrType::ptr(IrType::ptr(IrType::struct_(std::string(kEnum))))) {
    return CaptureRule{RuntimeFn::ArrayDupEnums, RuntimeFn::ArrayFreeEnums};
  }
  if (c.is(IrTypeKind::Ptr) && c.pointee().is(IrTypeKind::Array) && !c.pointee().len &&
      is_any_type(c.pointee().elem())) {
    return CaptureRule{RuntimeFn::AnyArrayDupNested, RuntimeFn::AnyArrayFreeNested};
  }
  if (is_map_type(c)) {
    switch (map_kind(c)) {
      case MapKind::SS: return CaptureRule{RuntimeFn::MapSsDup, RuntimeFn::MapSsFree};
      case MapKind::SI: return CaptureRule{RuntimeFn::MapSiDup, RuntimeFn::MapSiFree};
      case MapKind::SP:
        if (boxed_map_value(c)) return CaptureRule{RuntimeFn::MapAnyDup, RuntimeFn::MapSpFree};
        return CaptureRule{"", "", 0, false};
    }
    VEVEZ_UNREACHABLE("map kind");
  }
  if (optional && c.is(IrTypeKind::Ptr)) {
    // An optional scalar lives in a cell of its own; an optional struct
    // reference is copied unless it is null.
    const IrType& x = c.pointee();
    if (x.is(IrTypeKind::Struct) && !x.name.starts_with("__") && !is_any_type(x)) {
      CaptureRule r{RuntimeFn::OptClone, RuntimeFn::OptRelease};
      r.struct_fns = x.name;
      return r;
    }
    if (!is_scalar_type(x)) return CaptureRule{"", "", 0, false};
    return CaptureRule{RuntimeFn::CellDup, RuntimeFn::CFree, static_cast<int64_t>(size_of(c.pointee()).value_or(8)),
                       true, true};
  }
  return std::nullopt;
}

CaptureRule struct_array_capture_rule(const std::string& s) {
  // Each struct is cloned into the record's array and dropped with it.
  CaptureRule r{RuntimeFn::ArrayDupStructs, RuntimeFn::ArrayFreeStructs};
  r.struct_fns = s;
  return r;
}

CaptureRule struct_rows_capture_rule(const std::string& s) {
  CaptureRule r{RuntimeFn::ArrayDupRows, RuntimeFn::ArrayFreeRows};
  r.struct_fns = s;
  return r;
}

CaptureRule struct_map_capture_rule(const std::string& s) {
  // The copy clones each struct; the map releases them with the drop
  // function it was made with.
  CaptureRule r{RuntimeFn::MapSpDupWith, RuntimeFn::MapSpFree};
  r.struct_fns = s;
  r.release_takes_drop = false;
  return r;
}

}  // namespace vevez::ir
