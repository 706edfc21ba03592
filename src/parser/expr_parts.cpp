/*
 * Finds the operand evaluated first by testing the expression's kind, and gives a pointer into the
 * tree, which the tree still owns.
 */
#include "parser/expr_parts.h"

namespace vevez {

const Expr* first_operand(const Expr& e) {
  if (const CallExpr* call = e.get_if<CallExpr>()) {
    // The callee is dereferenced at once, so a call must have one.
    const Expr& callee = *call->callee;
    constexpr ExprKinds kNamed{ExprKind::Ident, ExprKind::GenericCall, ExprKind::EnumPath};
    if (kNamed.contains(callee.kind())) return nullptr;
    // For `p.f(x)` the callee is the field `p.f`, and the answer is `p`. For `f()()` the callee is
    // itself a call and is returned whole.
    if (const FieldExpr* member = callee.get_if<FieldExpr>()) return member->object.get();
    return &callee;
  }
  if (const BinaryExpr* b = e.get_if<BinaryExpr>()) return b->lhs.get();
  if (const UnaryExpr* u = e.get_if<UnaryExpr>()) return u->operand.get();
  if (const FieldExpr* f = e.get_if<FieldExpr>()) return f->object.get();
  if (const OptionalFieldExpr* f = e.get_if<OptionalFieldExpr>()) return f->object.get();
  if (const IndexExpr* x = e.get_if<IndexExpr>()) return x->object.get();
  if (const AwaitExpr* a = e.get_if<AwaitExpr>()) return a->operand.get();
  if (const TryExpr* t = e.get_if<TryExpr>()) return t->operand.get();
  if (const TypeTestExpr* t = e.get_if<TypeTestExpr>()) return t->operand.get();
  if (const CastExpr* c = e.get_if<CastExpr>()) return c->operand.get();
  if (const PeekUntrackExpr* p = e.get_if<PeekUntrackExpr>()) return p->operand.get();
  return nullptr;
}

}  // namespace vevez
