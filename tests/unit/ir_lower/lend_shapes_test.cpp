// Lowering shapes that keep a variable with its owner where a store would
// count as giving it away: `??` of pointers, copies of optional scalars, and
// the first value of a flux slot.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ir/verify.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

const Body& main_of(const Module& m) {
  const Body* b = m.find_function("main");
  EXPECT_NE(b, nullptr);
  return *b;
}

const Block* block_starting(const Body& b, std::string_view word) {
  for (const Block& blk : b.blocks) {
    if (blk.label.starts_with(word)) return &blk;
  }
  ADD_FAILURE() << "no block " << word;
  return nullptr;
}

LocalId slot_named(const Body& b, const std::string& name) {
  for (const Local& l : b.locals) {
    if (l.name == name) return l.id;
  }
  ADD_FAILURE() << "no local " << name;
  return LocalId{};
}

TEST(LowerLendShapes, CoalesceOfStringsJoinsBothSidesInAPhi) {
  Module m = lower_ok(R"(fun main() {
    string? none = null
    string fallback = "x"
    println(none ?? fallback)
})");
  EXPECT_TRUE(verify_module(m).ok());
  const Body& b = main_of(m);
  const Block* after = block_starting(b, "nc_after_");
  ASSERT_NE(after, nullptr);
  ASSERT_FALSE(after->insts.empty());
  const auto* phi = after->insts.front().get_if<Inst::Phi>();
  ASSERT_NE(phi, nullptr);
  EXPECT_EQ(phi->ty, IrType::str());
  EXPECT_EQ(phi->incomings.size(), 2u);
  // Nothing is stored into a result slot on either side.
  for (const char* label : {"nc_null_", "nc_val_"}) {
    const Block* side = block_starting(b, label);
    ASSERT_NE(side, nullptr) << label;
    for (const Inst& i : side->insts) EXPECT_FALSE(i.is<Inst::Store>()) << label;
  }
}

// The copy gets a cell of its own, so that each variable can release its
// cell without leaving the other one pointing at freed memory.
TEST(LowerLendShapes, CopyOfAnOptionalScalarVariableIsACellOfItsOwn) {
  Module m = lower_ok(R"(fun main() {
    int? k = 4
    auto k2 = k
    println(k2 ?? 0)
    println(k ?? 0)
})");
  EXPECT_TRUE(verify_module(m).ok());
  const Body& b = main_of(m);
  LocalId k2 = slot_named(b, "k2_ptr");
  const Inst* last_before = nullptr;
  bool stored = false;
  for (const Inst* i : all_insts(b)) {
    const auto* s = i->get_if<Inst::Store>();
    if (s && s->dest_ptr == Place::of(k2)) {
      stored = true;
      ASSERT_NE(last_before, nullptr);
      const auto* copy = last_before->get_if<Inst::Call>();
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(copy->callee, "__vesk_cell_dup");
      ASSERT_TRUE(copy->dest.has_value());
      EXPECT_EQ(Operand::use(*copy->dest), s->value);
    }
    last_before = i;
  }
  EXPECT_TRUE(stored);
}

TEST(LowerLendShapes, FluxSlotStartsAtZero) {
  Module m = lower_ok(R"(fun main() {
    int a = 5
    flux int doubled = a * 2
    println(doubled)
})");
  const Body& b = main_of(m);
  LocalId slot = slot_named(b, "doubled_ptr");
  bool zeroed = false;
  for (const Inst* i : all_insts(b)) {
    const auto* s = i->get_if<Inst::Store>();
    if (s && s->dest_ptr == Place::of(slot)) {
      zeroed = s->value == Operand::constant(Const::int_(0), IrType::i32());
      break;
    }
  }
  EXPECT_TRUE(zeroed);
}

}  // namespace
}  // namespace vevez::ir::testing
