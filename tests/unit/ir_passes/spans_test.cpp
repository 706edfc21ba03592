#include <map>

#include "ir/passes/auto_drop.h"
#include "passes_test_util.h"

namespace vevez::ir::passes::test {
namespace {

const IrType kStr = IrType::str();

Span span_at(uint32_t k) { return Span{k * 10, k * 10 + 3}; }

// Every call to "mark_<k>" must still carry span k, wherever it now sits.
void expect_marks_keep_spans(const Body& body, size_t marks, const char* stage) {
  size_t seen = 0;
  for (const Block& b : body.blocks) {
    for (uint32_t i = 0; i < b.insts.size(); ++i) {
      const auto* c = b.insts[i].get_if<Inst::Call>();
      if (!c || !c->callee.starts_with("mark_")) continue;
      uint32_t k = static_cast<uint32_t>(std::stoul(c->callee.substr(5)));
      ++seen;
      EXPECT_EQ(body.span_of(b.id, i), std::optional<Span>(span_at(k))) << stage << ": " << c->callee;
    }
  }
  EXPECT_EQ(seen, marks) << stage;
}

// Stores into an owned slot get drops before them and the stack slot a null
// store after it, shifting every later instruction; the spans move along.
TEST(AutoDropSpans, SpansStayWithTheirInstructionsThroughThePass) {
  FnBuilder f("main");
  LocalId slot = f.var("s", IrType::ptr(kStr)), a = f.temp(kStr), b = f.temp(kStr), r = f.temp(kStr);
  BlockId entry = f.block("entry");
  Body& body = f.body();
  uint32_t k = 0;
  auto marked = [&](std::vector<Operand> args) {
    body.push_inst(entry, call(std::nullopt, "mark_" + std::to_string(k), std::move(args), IrType::void_()),
                   span_at(k));
    ++k;
  };
  body.push_inst(entry, alloc(slot, kStr), std::nullopt);
  marked({});
  body.push_inst(entry, call(a, "__vesk_str_dup", {Operand::constant(Const::str("a"), kStr)}, kStr), span_at(90));
  body.push_inst(entry, store(slot, use(a)), span_at(91));
  marked({});
  body.push_inst(entry, call(b, "__vesk_str_dup", {Operand::constant(Const::str("b"), kStr)}, kStr), span_at(92));
  body.push_inst(entry, store(slot, use(b)), span_at(93));
  body.push_inst(entry, load(r, slot, kStr), span_at(94));
  marked({use(r)});
  f.term(entry, ret());
  Body taken = f.take();
  taken.local(a).drop_kind = DropKind::Free;
  taken.local(b).drop_kind = DropKind::Free;
  Module m = module_of({std::move(taken)});
  ASSERT_TRUE(auto_drop(m));
  const Body& done = m.functions[0];
  ASSERT_NE(show(done).find("Drop"), std::string::npos);
  expect_marks_keep_spans(done, 3, "after auto-drop");
  // The stores keep theirs too, and the inserted instructions have none.
  for (uint32_t i = 0; i < done.blocks[0].insts.size(); ++i) {
    const Inst& inst = done.blocks[0].insts[i];
    if (inst.is<Inst::Drop>()) {
      EXPECT_FALSE(done.span_of(entry, i)) << i;
    }
    if (const auto* s = inst.get_if<Inst::Store>(); s && s->value.is_use()) {
      EXPECT_EQ(done.span_of(entry, i), std::optional<Span>(span_at(s->value.place().local == a ? 91 : 93)));
    }
  }
}

}  // namespace
}  // namespace vevez::ir::passes::test
