/*
 * Turns hand-built bodies into a module a pass can run on: instructions go into a body first,
 * set_kind then marks its locals, and module_of takes the body over last.
 */
#pragma once
// Shared by the pass tests: a few instruction builders beside those of
// body_builder.h.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "body_builder.h"
#include "ir/dump.h"
#include "ir/module.h"
#include "ir/verify.h"

namespace vevez::ir::passes::test {

using namespace vevez::ir;
using namespace vevez::ir::test;

// The type is that of the value in the slot, so a local declared as ptr(T) is allocated and loaded
// with T.
inline Inst alloc(LocalId s, IrType ty) { return Inst::StackAlloc{loc(s), std::move(ty)}; }
inline Inst store(LocalId s, Operand v) { return Inst::Store{loc(s), std::move(v)}; }
inline Inst load(LocalId d, LocalId s, IrType ty) { return Inst::Load{loc(d), loc(s), std::move(ty)}; }
inline Inst call(std::optional<LocalId> d, std::string callee, std::vector<Operand> args, IrType ret) {
  std::optional<Place> dest;
  if (d) dest = loc(*d);
  return Inst::Call{std::move(dest), std::move(callee), std::move(args), std::move(ret)};
}
inline Operand null_of(IrType ty) { return Operand::constant(Const::null(), std::move(ty)); }

inline Module module_of(std::vector<Body> bodies) {
  Module m("test");
  for (uint32_t i = 0; i < bodies.size(); ++i) {
    // Ids follow the position in the vector, replacing earlier ones: two bodies get 0 and 1.
    bodies[i].id = i;
    m.functions.push_back(std::move(bodies[i]));
  }
  return m;
}

// Call this before the body is moved into module_of.
inline void set_kind(Body& b, LocalId x, DropKind k) { b.local(x).drop_kind = k; }

}  // namespace vevez::ir::passes::test
