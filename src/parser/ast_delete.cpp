// The deleter of boxed expressions: the operands of a chain are taken out of
// each link before it is destroyed and deleted in turn from a list, so tearing
// down a chain of any length uses one frame. Operands held by value (call
// arguments, literal elements) are destroyed in place, as deep as their
// nesting, which the parser bounds.

#include <new>
#include <vector>

#include "parser/ast.h"

namespace vevez {
namespace {

// Out of memory, an operand stays where it is and its own destructor deletes it.
void take_operand(Box<Expr>& box, std::vector<Expr*>& pending) noexcept {
  if (!box) return;
  try {
    pending.push_back(box.get());
  } catch (const std::bad_alloc&) {
    return;
  }
  (void)box.release();
}

void take_operands(Expr& expr, std::vector<Expr*>& pending) noexcept {
  ExprData& d = expr.data;
  if (auto* e = d.get_if<BinaryExpr>()) {
    take_operand(e->lhs, pending);
    take_operand(e->rhs, pending);
  } else if (auto* u = d.get_if<UnaryExpr>()) {
    take_operand(u->operand, pending);
  } else if (auto* c = d.get_if<CallExpr>()) {
    take_operand(c->callee, pending);
  } else if (auto* f = d.get_if<FieldExpr>()) {
    take_operand(f->object, pending);
  } else if (auto* o = d.get_if<OptionalFieldExpr>()) {
    take_operand(o->object, pending);
  } else if (auto* i = d.get_if<IndexExpr>()) {
    take_operand(i->object, pending);
    take_operand(i->index, pending);
  } else if (auto* t = d.get_if<TypeTestExpr>()) {
    take_operand(t->operand, pending);
  } else if (auto* k = d.get_if<CastExpr>()) {
    take_operand(k->operand, pending);
  } else if (auto* r = d.get_if<TryExpr>()) {
    take_operand(r->operand, pending);
  } else if (auto* a = d.get_if<AwaitExpr>()) {
    take_operand(a->operand, pending);
  } else if (auto* p = d.get_if<PeekUntrackExpr>()) {
    take_operand(p->operand, pending);
  } else if (auto* g = d.get_if<GenericCallExpr>()) {
    take_operand(g->callee, pending);
  }
}

}  // namespace
}  // namespace vevez

void std::default_delete<vevez::Expr>::operator()(vevez::Expr* expr) const noexcept {
  std::vector<vevez::Expr*> pending;
  try {
    pending.reserve(16);
  } catch (const std::bad_alloc&) {
    delete expr;
    return;
  }
  pending.push_back(expr);
  while (!pending.empty()) {
    vevez::Expr* next = pending.back();
    pending.pop_back();
    vevez::take_operands(*next, pending);
    delete next;
  }
}
