#include "ir/passes/auto_drop.h"
#include "passes_test_util.h"

namespace vevez::ir::passes::test {
namespace {

const IrType kStr = IrType::str();

// who = dup("x") in a module with `string who`: the old text is freed before
// the store only when every store is a new text and every read is used up by
// runtime calls that keep nothing; any other use leaves the old text alone.
TEST(AutoDropGlobals, ReplacedStringModuleVariableIsReleasedOnlyWhenNoReadCanOutliveIt) {
  enum class Shape { PrintedRead, ReadPassedToFunction, ReadAcrossCall, LiteralStored, Exported, ReadStored };
  struct Case {
    const char* what;
    Shape shape;
    bool released;
  } cases[] = {
      {"read only printed", Shape::PrintedRead, true},
      {"read passed to a function of the program", Shape::ReadPassedToFunction, false},
      {"read printed after a call of the program", Shape::ReadAcrossCall, false},
      {"a literal stored, not a new text", Shape::LiteralStored, false},
      {"exported variable", Shape::Exported, false},
      {"read stored into a variable", Shape::ReadStored, false},
  };
  for (const Case& c : cases) {
    FnBuilder f("main");
    LocalId g = f.temp(IrType::ptr(kStr)), r = f.temp(kStr), v = f.temp(kStr), w = f.temp(kStr);
    LocalId other = f.var("o", IrType::ptr(kStr));
    BlockId b = f.block("entry");
    f.assign(b, g, Operand::constant(Const::global_ptr("who"), kStr));
    f.inst(b, alloc(other, kStr));
    f.inst(b, load(r, g, kStr));
    if (c.shape == Shape::ReadPassedToFunction) f.inst(b, call(std::nullopt, "vesk.f", {use(r)}, IrType::void_()));
    if (c.shape == Shape::ReadAcrossCall) f.inst(b, call(std::nullopt, "vesk.f", {}, IrType::void_()));
    if (c.shape == Shape::ReadStored) f.inst(b, store(other, use(r)));
    f.inst(b, call(w, "printf", {use(r)}, IrType::i32()));
    if (c.shape == Shape::LiteralStored) {
      f.inst(b, store(g, Operand::constant(Const::null(), kStr)));
    } else {
      f.inst(b, call(v, "__vesk_str_dup", {}, kStr)).inst(b, store(g, use(v)));
    }
    f.term(b, ret());
    Module m = module_of({f.take()});
    Global who{"who", kStr, std::nullopt, GlobalLinkage::Internal, std::nullopt};
    if (c.shape == Shape::Exported) who.linkage = GlobalLinkage::Exported;
    m.globals.push_back(who);
    ASSERT_TRUE(auto_drop(m)) << c.what;
    const auto& insts = m.functions[0].blocks[0].insts;
    size_t store_at = 0;
    for (size_t i = 0; i < insts.size(); ++i) {
      if (auto* s = insts[i].get_if<Inst::Store>(); s && s->dest_ptr == loc(g)) store_at = i;
    }
    ASSERT_GE(store_at, 2u) << show(m.functions[0]);
    const auto* old = insts[store_at - 2].get_if<Inst::Load>();
    const bool released = insts[store_at - 1].is<Inst::Drop>() && old && old->src_ptr == loc(g);
    EXPECT_EQ(released, c.released) << c.what << "\n" << show(m.functions[0]);
  }
}

}  // namespace
}  // namespace vevez::ir::passes::test
