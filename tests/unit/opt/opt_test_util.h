/*
 * Gives the optimiser's tests short helpers for typed constants and instructions, plus a check
 * that a body is still valid after a pass. The helpers take plain local ids and wrap them into
 * places, and they are inline so that several test files can include them.
 */
#pragma once
// Shared by the optimiser's tests: constant builders beside those of
// body_builder.h.

#include <string>

#include "body_builder.h"
#include "ir/dump.h"
#include "ir/verify.h"

namespace vevez::opt::test {

using namespace vevez::ir;
using namespace vevez::ir::test;

inline Operand c(IrType ty, Int128 v) { return Operand::constant(Const::int_(v), std::move(ty)); }
inline Operand cf(IrType ty, double v) { return Operand::constant(Const::float_(v), std::move(ty)); }
inline Operand cb(bool v) { return Operand::constant(Const::bool_(v), IrType::i1()); }
inline Operand i64c(Int128 v) { return c(IrType::i64(), v); }

// ty is the type of the value kept in the slot, while s itself has the type pointer to ty.
inline Inst alloc(LocalId s, IrType ty) { return Inst::StackAlloc{loc(s), std::move(ty)}; }
inline Inst store(LocalId s, Operand v) { return Inst::Store{loc(s), std::move(v)}; }
inline Inst load(LocalId d, LocalId s, IrType ty) { return Inst::Load{loc(d), loc(s), std::move(ty)}; }
inline Inst call(std::optional<LocalId> d, std::string callee, std::vector<Operand> args, IrType ret) {
  // Without a destination the call's result is dropped, as a void callee requires.
  std::optional<Place> dest;
  if (d) dest = loc(*d);
  return Inst::Call{std::move(dest), std::move(callee), std::move(args), std::move(ret)};
}
inline Inst drop(LocalId x) { return Inst::Drop{loc(x)}; }
inline Inst phi(LocalId d, IrType ty, std::vector<std::pair<BlockId, Operand>> in) {
  return Inst::Phi{loc(d), std::move(ty), std::move(in)};
}

// The body is well formed (phis matching their predecessors unless told not to).
inline ::testing::AssertionResult well_formed(const Body& body, bool phis_match = true) {
  // On failure the verifier's message is returned together with the printed body, so a failing
  // EXPECT_TRUE shows the IR that broke the rule.
  VerifyOptions o;
  o.phi_incomings_match_preds = phis_match;
  auto r = verify_body(body, nullptr, o);
  if (r) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << r.error() << "\n" << show(body);
}

}  // namespace vevez::opt::test
