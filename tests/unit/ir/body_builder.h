/*
 * Builds and prints IR bodies for tests. Free functions make operands, places and terminators, and
 * FnBuilder collects locals, blocks and instructions in one Body that it owns. Locals and blocks
 * come first, because instructions and terminators name them by id; a test then works on the body
 * in place or moves it out.
 */
#pragma once
// Tiny bodies in a few lines for the IR unit tests.

#include <optional>
#include <string>
#include <utility>

#include "ir/body.h"
#include "ir/dump.h"

namespace vevez::ir::test {

inline Place loc(LocalId id) { return Place::of(id); }
inline Operand use(LocalId id) { return Operand::use(id); }
inline Operand i32(int v) { return Operand::constant(Const::int_(v), IrType::i32()); }
inline Operand i1(bool v) { return Operand::constant(Const::bool_(v), IrType::i1()); }

// A labelled dump of a body, one block after another, so goldens show where
// each instruction sits.
inline std::string show(const Body& body) {
  std::string out;
  for (const Block& b : body.blocks) {
    out += b.label + ":\n";
    for (const Inst& i : b.insts) out += "  " + dump(i) + "\n";
    out += "  -> " + dump(b.terminator) + "\n";
  }
  return out;
}

inline Terminator ret() { return Terminator::Return{}; }
inline Terminator ret(Operand v) { return Terminator::Return{std::move(v)}; }
inline Terminator jump(BlockId t) { return Terminator::Jump{t}; }
inline Terminator branch(Operand cond, BlockId then_bb, BlockId else_bb) {
  return Terminator::Branch{std::move(cond), then_bb, else_bb};
}

class FnBuilder {
 public:
  explicit FnBuilder(std::string name, IrType ret = IrType::void_())
      : body_(0, std::move(name), std::move(ret), false) {}

  // The order of calls is the order of the parameters. Several may share the default name `p`,
  // since the returned id tells them apart.
  LocalId param(IrType ty, std::string name = "p") {
    LocalId id = body_.new_local(std::move(ty), std::move(name), 1);
    body_.params.push_back(id);
    return id;
  }
  // Has no name, unlike a local made by `var`.
  LocalId temp(IrType ty = IrType::i32()) { return body_.new_local(std::move(ty), std::nullopt, 0); }
  LocalId var(std::string name, IrType ty = IrType::i32()) {
    return body_.new_local(std::move(ty), std::move(name), 1);
  }
  BlockId block(std::string_view word) { return body_.new_block(word); }

  // Instructions added here carry no source span; a test that needs one calls push_inst on the
  // body itself. Returning the builder lets calls be chained.
  FnBuilder& inst(BlockId b, Inst i) {
    body_.push_inst(b, std::move(i), std::nullopt);
    return *this;
  }
  // A block's terminator stays open until this sets it.
  FnBuilder& term(BlockId b, Terminator t) {
    body_.set_terminator(b, std::move(t));
    return *this;
  }
  // t = lhs op rhs
  FnBuilder& binop(BlockId b, LocalId dest, IrBinOp op, Operand lhs, Operand rhs) {
    return inst(b, Inst::BinOp{loc(dest), op, std::move(lhs), std::move(rhs)});
  }
  FnBuilder& assign(BlockId b, LocalId dest, Operand value) {
    return inst(b, Inst::Assign{loc(dest), std::move(value)});
  }

  Body& body() { return body_; }
  // Moves the body out, so the builder must not be used after this call.
  Body take() { return std::move(body_); }

 private:
  Body body_;
};

}  // namespace vevez::ir::test
