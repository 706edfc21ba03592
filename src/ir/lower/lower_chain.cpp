// Long chains (`a + b + c`, `p.f.f`, `s[0][0]`, `x as T as U`, `- - x`) are
// lowered from the innermost link outwards in a loop rather than by one
// recursion per link, so that the deepest chain the parser accepts needs no
// more stack than a short one. Each link finds its first operand's value
// waiting in chain_values_; the instructions come out in the recursion's order.

#include <array>
#include <cstddef>
#include <memory_resource>
#include <optional>
#include <vector>

#include "ir/lower/fn_lowerer.h"
#include "parser/expr_parts.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

bool is_short_circuit(const Expr& e) {
  const BinaryExpr* b = e.get_if<BinaryExpr>();
  return b != nullptr && (b->op == BinOp::And || b->op == BinOp::Or);
}

// A method called on the result of a call (`b.me().me()`): its receiver is
// lowered first. Receivers that are variables, fields or elements may be
// lowered as places instead (a push stores the grown array back), and a
// variable may be a channel; those calls are no links.
const Expr* call_operand(const CallExpr& call) {
  const FieldExpr* member = call.callee->get_if<FieldExpr>();
  if (!member) return nullptr;
  const Expr& receiver = *member->object;
  if (receiver.is<IdentExpr>() || receiver.is<FieldExpr>() || receiver.is<IndexExpr>()) return nullptr;
  return &receiver;
}

// The operand a link lowers before it emits anything, when the link is one
// the loop may take; null otherwise. `&&` and `||` set up their result slot
// first, which the loop does for them (lower_chain). Ranges, awaits and `?`
// are lowered whole.
const Expr* chain_operand(const Expr& e) {
  if (const BinaryExpr* b = e.get_if<BinaryExpr>(); b && (b->op == BinOp::Range || b->op == BinOp::RangeInclusive)) {
    return nullptr;
  }
  if (e.is<AwaitExpr>() || e.is<TryExpr>()) return nullptr;
  if (const CallExpr* call = e.get_if<CallExpr>()) return call_operand(*call);
  return first_operand(e);
}

}  // namespace

std::optional<Operand> FnLowerer::take_chain_value(const Expr& e) {
  if (chain_values_.empty() || chain_values_.back().first != &e) return std::nullopt;
  Operand v = std::move(chain_values_.back().second);
  chain_values_.pop_back();
  return v;
}

bool FnLowerer::starts_chain(const Expr& e) {
  const Expr* operand = chain_operand(e);
  return operand != nullptr && chain_operand(*operand) != nullptr;
}

Operand FnLowerer::lower_chain(const Expr& e) {
  // Chains are short: the lists start in a buffer of their own rather than on the heap.
  std::array<std::byte, 128> buffer;
  std::pmr::monotonic_buffer_resource arena(buffer.data(), buffer.size());
  std::pmr::vector<const Expr*> links(&arena);
  links.reserve(8);
  for (const Expr* link = &e; link != nullptr; link = chain_operand(*link)) links.push_back(link);
  // Every link but the outermost is lowered as its parent's lower_sub would:
  // under its own span.
  auto enter = [&](std::optional<SpanScope>& scope, size_t i) {
    if (i > 0) scope.emplace(*this, links[i]->span);
  };
  // The result slots of `&&` and `||`, outermost first, as the recursion
  // makes them before it goes down their left sides.
  std::pmr::vector<std::optional<LocalId>> slots(links.size(), &arena);
  for (size_t i = 0; i + 1 < links.size(); ++i) {
    if (!is_short_circuit(*links[i])) continue;
    std::optional<SpanScope> scope;
    enter(scope, i);
    slots[i] = short_circuit_slot();
  }
  const size_t depth = chain_values_.size();
  std::optional<Operand> value;
  {
    std::optional<SpanScope> scope;
    enter(scope, links.size() - 1);
    value = lower_expr_kind(*links.back());
  }
  for (size_t i = links.size() - 1; i-- > 0 && !failed();) {
    std::optional<SpanScope> scope;
    enter(scope, i);
    if (slots[i]) {
      const BinaryExpr& b = links[i]->as<BinaryExpr>();
      const BlockId after = short_circuit_branch(b.op == BinOp::And, *slots[i], std::move(*value));
      value = short_circuit_join(*slots[i], lower_sub(*b.rhs), after);
      continue;
    }
    chain_values_.emplace_back(links[i + 1], std::move(*value));
    value = lower_expr_kind(*links[i]);
    // A link that fails may stop before it takes its operand.
    VEVEZ_CHECK(failed() || chain_values_.size() == depth, "a chain link that did not lower its operand first");
    chain_values_.resize(depth);
  }
  if (failed()) return Operand::constant(Const::undef(), IrType::i32());
  return std::move(*value);
}

}  // namespace vevez::ir
