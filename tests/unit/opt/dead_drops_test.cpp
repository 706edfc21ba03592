/*
 * Checks that remove_dead_drops deletes the drop of a slot that was only ever given null or undef,
 * or nothing, and keeps the others. One body holds a slot or local for each case and drops them
 * all, and the test then looks for each drop in the printed text by local id.
 */
#include "opt/dead_drops.h"

#include <gtest/gtest.h>

#include "opt_test_util.h"

namespace vevez::opt::test {
namespace {

// A null typed as a string, as a store into a string slot expects.
Operand null_str() { return Operand::constant(Const::null(), IrType::str()); }

TEST(RemoveDeadDrops, OnlyDropsOfSlotsThatNeverHoldAValueGo) {
  FnBuilder f("f");
  const IrType slot_ty = IrType::ptr(IrType::str());
  LocalId sink = f.param(IrType::str(), "s");  // a sink parameter arrives owning its string
  LocalId only_null = f.var("a", slot_ty), zero = f.var("b", slot_ty), used = f.var("c", slot_ty);
  LocalId moved = f.var("d", slot_ty), made = f.temp(IrType::str()), filled_by_call = f.var("e", slot_ty);
  LocalId never = f.var("n", slot_ty);
  BlockId b = f.block("entry");
  for (LocalId s : {only_null, zero, used, moved, filled_by_call, never}) f.inst(b, alloc(s, IrType::str()));
  f.inst(b, store(only_null, null_str())).inst(b, store(only_null, Operand::constant(Const::undef(), IrType::str())));
  // An integer 0 is not taken for null: the drop of this slot is among those that must stay.
  f.inst(b, store(zero, Operand::constant(Const::int_(0), IrType::i64())));
  f.inst(b, store(used, use(sink)));
  f.inst(b, Inst::Move{loc(moved), loc(sink)});
  f.inst(b, call(made, "__vesk_str_dup", {use(sink)}, IrType::str()));            // an owned result
  f.inst(b, call(std::nullopt, "fill", {use(filled_by_call)}, IrType::void_()));  // written through its address
  for (LocalId s : {sink, only_null, zero, used, moved, made, filled_by_call, never}) f.inst(b, drop(s));
  f.term(b, ret());
  Body body = f.take();
  // The two removed are only_null, local 1, and never, local 7. The ids follow the declarations,
  // with the parameter sink as 0.
  EXPECT_EQ(remove_dead_drops(body), 2u);
  std::string text = show(body);
  EXPECT_EQ(text.find("Drop { place: Local(LocalId(1)) }"), std::string::npos) << text;
  EXPECT_EQ(text.find("Drop { place: Local(LocalId(7)) }"), std::string::npos) << text;
  for (int kept : {0, 2, 3, 4, 5, 6}) {
    EXPECT_NE(text.find("Drop { place: Local(LocalId(" + std::to_string(kept) + ")) }"), std::string::npos) << kept;
  }
  // Nothing is left to remove on a second run.
  EXPECT_EQ(remove_dead_drops(body), 0u);
}

}  // namespace
}  // namespace vevez::opt::test
