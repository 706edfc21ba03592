#pragma once
// What the stages after the parser ask of an expression's shape, in one
// place: the operand an expression evaluates before anything else, and sets
// of kinds for the rules that single a few kinds out.

#include <cstdint>
#include <initializer_list>

#include "parser/ast.h"

namespace vevez {

// A set of expression kinds, fixed at compile time.
class ExprKinds {
 public:
  constexpr ExprKinds(std::initializer_list<ExprKind> kinds) {
    for (ExprKind k : kinds) bits_ |= bit(k);
  }
  constexpr bool contains(ExprKind k) const { return (bits_ & bit(k)) != 0; }

 private:
  static constexpr uint64_t bit(ExprKind k) { return uint64_t{1} << static_cast<unsigned>(k); }
  uint64_t bits_ = 0;
};
static_assert(kExprKindCount <= 64, "an ExprKinds set holds every kind in one word");

// The operand an expression evaluates before anything of its own: the left
// side of a binary operator, the object of a field, index or method call, the
// callee called as a value, the operand of a cast, type test, prefix operator,
// `?`, await or peek. A call of a name (plain, generic or an enum variant)
// looks the name up first and has none; nor has any other kind. Long chains
// (`a + b + c`, `p.f.f`, `f()()`) are walked link by link through it.
const Expr* first_operand(const Expr& e);

}  // namespace vevez
