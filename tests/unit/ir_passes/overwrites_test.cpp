#include "ir/passes/auto_drop.h"
#include "passes_test_util.h"

namespace vevez::ir::passes::test {
namespace {

const IrType kStr = IrType::str();
const IrType kStrs = IrType::ptr(IrType::str());

// names[0] = dup("b") on an array read from its variable releases the old
// element; filling a fresh literal, pushing onto the element (the grown value
// replaces the old one) and a store the lowering already paired with a free
// release nothing more. A field of the receiver or of an inout struct
// parameter (the caller's struct) is released too, one of another struct
// parameter (a copy's destination, maybe fresh memory) is not.
TEST(AutoDropOverwrites, ReplacedElementsAndFieldsOfExistingContainersAreReleased) {
  enum class Shape {
    ElementOfLoadedArray,
    ElementOfFreshLiteral,
    GrownInPlace,
    AlreadyFreed,
    FieldOfStackStruct,
    FieldOfReceiver,
    FieldOfInoutParam,
    FieldOfOtherParam
  };
  struct Case {
    const char* what;
    Shape shape;
    bool released;
  } cases[] = {
      {"element of an array read from a variable", Shape::ElementOfLoadedArray, true},
      {"element of a literal being built", Shape::ElementOfFreshLiteral, false},
      {"value grown from the old one", Shape::GrownInPlace, false},
      {"old value freed by the lowering", Shape::AlreadyFreed, false},
      {"field of a struct on the stack", Shape::FieldOfStackStruct, true},
      {"field of the receiver, the caller's struct", Shape::FieldOfReceiver, true},
      {"field of an inout parameter, the caller's struct", Shape::FieldOfInoutParam, true},
      {"field of another struct parameter, which may be fresh memory", Shape::FieldOfOtherParam, false},
  };
  for (const Case& c : cases) {
    FnBuilder f("main");
    const IrType sp = IrType::ptr(IrType::struct_("S"));
    LocalId param = f.param(sp, c.shape == Shape::FieldOfReceiver ? "self" : "w");
    LocalId slot = f.var("a", IrType::ptr(kStrs)), arr = f.temp(kStrs), at = f.temp(kStrs), v = f.temp(kStr);
    LocalId old = f.temp(kStr), st = f.var("s", IrType::ptr(IrType::struct_("S")));
    BlockId b = f.block("entry");
    f.inst(b, alloc(slot, kStrs)).inst(b, alloc(st, IrType::struct_("S")));
    if (c.shape == Shape::ElementOfFreshLiteral) {
      f.inst(b, call(arr, "__vesk_prelude_alloc", {}, kStrs));
    } else {
      f.inst(b, load(arr, slot, kStrs));
    }
    if (c.shape == Shape::FieldOfStackStruct) {
      f.inst(b, Inst::GepField{loc(at), loc(st), "S", 0, kStr});
    } else if (c.shape == Shape::FieldOfReceiver || c.shape == Shape::FieldOfInoutParam ||
               c.shape == Shape::FieldOfOtherParam) {
      f.inst(b, Inst::GepField{loc(at), loc(param), "S", 0, kStr});
    } else {
      f.inst(b, Inst::Gep{loc(at), loc(arr), i32(0), kStr});
    }
    if (c.shape == Shape::GrownInPlace || c.shape == Shape::AlreadyFreed) f.inst(b, load(old, at, kStr));
    if (c.shape == Shape::AlreadyFreed) f.inst(b, call(std::nullopt, "free", {use(old)}, IrType::void_()));
    std::vector<Operand> args;
    if (c.shape == Shape::GrownInPlace) args.push_back(use(old));
    f.inst(b, call(v, "__vesk_grow", std::move(args), kStr)).inst(b, store(at, use(v)));
    f.term(b, ret());
    Body body = f.take();
    if (c.shape == Shape::FieldOfInoutParam) body.inout_param_positions = {0};
    Module m = module_of({std::move(body)});
    ASSERT_TRUE(auto_drop(m)) << c.what;
    const auto& insts = m.functions[0].blocks[0].insts;
    size_t store_at = 0;
    for (size_t i = 0; i < insts.size(); ++i) {
      if (auto* s = insts[i].get_if<Inst::Store>(); s && s->dest_ptr == loc(at)) store_at = i;
    }
    ASSERT_GE(store_at, 2u) << show(m.functions[0]);
    const bool released = insts[store_at - 1].is<Inst::Drop>() && insts[store_at - 2].is<Inst::Load>();
    EXPECT_EQ(released, c.released) << c.what << "\n" << show(m.functions[0]);
  }
}

}  // namespace
}  // namespace vevez::ir::passes::test
