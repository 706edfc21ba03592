/*
 * Builds one function that assigns two strings to the same slot, runs the module optimisation on
 * it and then finds the marked calls again by name. The number in the callee name links the two
 * halves: it yields the expected span whatever block or index the call ends up at.
 */
#include <gtest/gtest.h>

#include <string>

#include "opt/optimize.h"
#include "opt_test_util.h"

namespace vevez::opt::test {
namespace {

Span span_at(uint32_t k) { return Span{k * 10, k * 10 + 3}; }

// A body as the auto-drop pass leaves it (null store after the slot, drops
// before overwrites and at the return, none of them with a span) goes through
// every pass; each marked call keeps its own span wherever it ends up.
TEST(OptimiserSpans, EveryKeptInstructionKeepsItsSpan) {
  const IrType str = IrType::str();
  FnBuilder f("main");
  LocalId slot = f.var("s", IrType::ptr(str)), a = f.temp(str), b = f.temp(str), r = f.temp(str);
  LocalId n = f.var("n", IrType::ptr(IrType::i32())), nv = f.temp(), sum = f.temp();
  BlockId entry = f.block("entry");
  Body& body = f.body();
  uint32_t k = 0;
  // Names the call after the current k, gives it span_at(k) and then steps k, so the three uses
  // become mark_0, mark_1 and mark_2.
  auto mark = [&](std::vector<Operand> args) {
    body.push_inst(entry, call(std::nullopt, "mark_" + std::to_string(k), std::move(args), IrType::void_()),
                   span_at(k));
    ++k;
  };
  body.append_inst(entry, alloc(slot, str));
  body.append_inst(entry, store(slot, Operand::constant(Const::null(), str)));
  body.append_inst(entry, alloc(n, IrType::i32()));
  body.push_inst(entry, store(n, i32(2)), span_at(50));
  mark({});
  body.push_inst(entry, call(a, "__vesk_str_dup", {Operand::constant(Const::str("a"), str)}, str), span_at(51));
  body.append_inst(entry, drop(slot));
  body.push_inst(entry, store(slot, use(a)), span_at(52));
  body.push_inst(entry, load(nv, n, IrType::i32()), span_at(53));
  body.push_inst(entry, Inst::BinOp{Place::of(sum), IrBinOp::Add, use(nv), i32(3)}, span_at(54));
  mark({use(sum)});
  body.push_inst(entry, call(b, "__vesk_str_dup", {Operand::constant(Const::str("b"), str)}, str), span_at(55));
  body.append_inst(entry, drop(slot));
  body.push_inst(entry, store(slot, use(b)), span_at(56));
  body.push_inst(entry, load(r, slot, str), span_at(57));
  mark({use(r)});
  body.append_inst(entry, drop(slot));
  f.term(entry, ret());
  Body taken = f.take();
  // a and b hold the duplicated strings and the slot takes them over, so these three are marked
  // Free; r merely reads the slot and is left as it is.
  taken.local(a).drop_kind = ir::DropKind::Free;
  taken.local(b).drop_kind = ir::DropKind::Free;
  taken.local(slot).drop_kind = ir::DropKind::Free;
  ir::Module m("test");
  m.functions.push_back(std::move(taken));
  ASSERT_TRUE(optimize_module(m, 2));
  size_t seen = 0;
  const Body& done = m.functions[0];
  for (const Block& blk : done.blocks) {
    for (uint32_t i = 0; i < blk.insts.size(); ++i) {
      const auto* c = blk.insts[i].get_if<Inst::Call>();
      if (!c || !c->callee.starts_with("mark_")) continue;
      ++seen;
      // Skips the five characters of the prefix: mark_2 gives 2, so the expected span is 20..23.
      const uint32_t mk = static_cast<uint32_t>(std::stoul(c->callee.substr(5)));
      EXPECT_EQ(done.span_of(blk.id, i), std::optional<Span>(span_at(mk))) << c->callee << "\n" << show(done);
    }
  }
  // Without this count the loop would also pass on a body from which the marked calls had
  // vanished.
  EXPECT_EQ(seen, 3u) << show(done);
}

}  // namespace
}  // namespace vevez::opt::test
