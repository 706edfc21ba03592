#pragma once
// Small bodies with spans, and findings in one line each, for the ownership
// check's tests.

#include <string>
#include <vector>

#include "body_builder.h"
#include "ir/passes/ownership_check.h"

namespace vevez::ir::test {

inline IrType user_struct_ptr() { return IrType::ptr(IrType::struct_("Point")); }
inline IrType closure_ptr() { return IrType::ptr(IrType::struct_("__Closure")); }

// Position k of the source: instructions get the span [k, k+1).
inline Span at(uint64_t k) { return Span{k, k + 1}; }

// "E0302 s entry_0 @4 moved@2": code, variable, block, span start, move site.
inline std::string line(const OwnershipError& e) {
  std::string out = e.code() + " " + e.variable + " " + e.block;
  if (e.span) out += " @" + std::to_string(e.span->start);
  if (e.moved_span) out += " moved@" + std::to_string(e.moved_span->start);
  return out;
}

inline std::vector<std::string> lines(const std::vector<OwnershipError>& findings) {
  std::vector<std::string> out;
  for (const OwnershipError& e : findings) out.push_back(line(e));
  return out;
}

// One function checked alone, in a module of its own plus `others`.
inline std::vector<std::string> check_one(Body body, std::vector<Body> others = {}) {
  Module m("m");
  m.functions.push_back(std::move(body));
  for (Body& b : others) m.functions.push_back(std::move(b));
  OwnershipContext context = ownership_context(m);
  return lines(check_function_ownership(m.functions.front(), context));
}

// f(s: string, t: string, a: int[]) calling `callee` with `args` at position
// 5, then reading every parameter at position 9.
inline std::vector<std::string> after_call(const std::string& callee, std::vector<int> arg_params,
                                           std::vector<Body> others = {}, bool address_taken = false) {
  FnBuilder f("f");
  std::vector<LocalId> params = {f.param(IrType::str(), "s"), f.param(IrType::str(), "t"),
                                 f.param(IrType::ptr(IrType::i32()), "a")};
  LocalId n = f.var("n", IrType::i64());
  BlockId e = f.block("entry");
  std::vector<Operand> args;
  for (int k : arg_params) args.push_back(use(params[k]));
  f.body().push_inst(e, Inst::Call{std::nullopt, callee, std::move(args), IrType::void_()}, at(5));
  for (LocalId p : params) f.body().push_inst(e, Inst::Cast{loc(n), use(p), IrType::i64()}, at(9));
  f.term(e, ret());
  if (address_taken) f.body().address_taken = params;
  return check_one(f.take(), std::move(others));
}

}  // namespace vevez::ir::test
