/*
 * Checks the helpers that visit the locals and operands of an instruction or terminator, and those
 * that rewrite them. for_each_local reports a local together with its role, for_each_operand hands
 * out operands that the callback may replace, and rename maps locals and blocks through two
 * functions. Results are compared as text, either the id:role list that occurrences builds or a
 * dump of the changed value, so the order of visits counts as well as their content.
 */
#include "ir/operands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ir/dump.h"

namespace vevez::ir {
namespace {

LocalId L(uint32_t i) { return LocalId{i}; }
Place at(uint32_t i) { return Place::of(L(i)); }
Operand use(uint32_t i) { return Operand::use(L(i)); }
Operand c32(int v) { return Operand::constant(Const::int_(v), IrType::i32()); }

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a role is added.
std::string role_name(LocalRole r) {
  switch (r) {
    case LocalRole::Def: return "def";
    case LocalRole::DefInner: return "def-inner";
    case LocalRole::StoreTarget: return "store";
    case LocalRole::LoadSource: return "load";
    case LocalRole::FieldBase: return "field";
    case LocalRole::Dropped: return "drop";
    case LocalRole::Read: return "read";
  }
  return "?";
}

// Joins the visits in the order in which they happen. Constants and block ids add nothing, so a
// value without locals gives an empty string.
template <class T>
std::string occurrences(const T& x) {
  std::string out;
  for_each_local(x, [&](LocalId id, LocalRole role) {
    if (!out.empty()) out += " ";
    out += std::to_string(id.index) + ":" + role_name(role);
  });
  return out;
}

// Every local of every record, with its role; places nested in places and
// the index locals they hold included.
TEST(Operands, EveryLocalWithItsRole) {
  // Local 1 is the base and local 2 the index; the 2 given to field_of is a field number and is
  // not reported. As a destination the base is visited first, as def-inner, because the write
  // lands in memory reached through it. As an operand the index is visited first and both are
  // plain reads.
  const Place nested = Place::index_of(Place::field_of(Place::deref(at(1)), 2), L(2));
  struct Case {
    Inst inst;
    std::string expected;
  };
  // A role depends on the shape of the place as well as on the field that holds it. Storing to
  // bare local 1 gives store, but storing through its Deref reads the pointer. Dropping local 7
  // gives drop, but dropping its field 1 gives read.
  const std::vector<Case> cases = {
      {Inst::Assign{at(0), use(1)}, "0:def 1:read"},
      {Inst::Assign{nested, use(3)}, "1:def-inner 2:read 3:read"},
      {Inst::InlineAsm{std::nullopt, "nop", "", {use(4), c32(1)}, IrType::void_()}, "4:read"},
      {Inst::BinOp{at(5), IrBinOp::Add, use(6), Operand::use(nested)}, "5:def 6:read 2:read 1:read"},
      {Inst::UnaryOp{at(0), IrUnOp::Neg, use(1)}, "0:def 1:read"},
      {Inst::Call{std::nullopt, "f", {use(1), use(2)}, IrType::void_()}, "1:read 2:read"},
      {Inst::CallIndirect{at(3), at(4), {use(5)}, IrType::i32()}, "3:def 4:read 5:read"},
      {Inst::Alloc{at(1), IrType::i32()}, "1:def"},
      {Inst::StackAlloc{at(1), IrType::i32()}, "1:def"},
      {Inst::Store{at(1), use(2)}, "1:store 2:read"},
      {Inst::Store{Place::deref(at(1)), use(2)}, "1:read 2:read"},
      {Inst::Load{at(3), at(4), IrType::i32()}, "3:def 4:load"},
      {Inst::Gep{at(1), at(2), use(3), IrType::i8()}, "1:def 2:read 3:read"},
      {Inst::GepField{at(1), at(2), "P", 0, IrType::i32()}, "1:def 2:field"},
      {Inst::Cast{at(1), use(2), IrType::i64()}, "1:def 2:read"},
      {Inst::Phi{at(1), IrType::i32(), {{BlockId{0}, use(2)}, {BlockId{1}, c32(0)}}}, "1:def 2:read"},
      {Inst::Move{at(1), at(2)}, "1:def 2:read"},
      {Inst::Drop{at(7)}, "7:drop"},
      {Inst::Drop{Place::field_of(at(7), 1)}, "7:read"},
      {Inst::GenCheck{L(1), L(2), use(3), "v"}, "1:read 2:read 3:read"},
      {Inst::GenCapture{L(1), L(2), use(3)}, "1:read 2:read 3:read"},
      {Inst::Nop{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(occurrences(c.inst), c.expected) << dump(c.inst);
  // The explicit Terminator is needed because the template would otherwise deduce the inner
  // record's type, such as Terminator::Return.
  EXPECT_EQ(occurrences(Terminator(Terminator::Return{use(1)})), "1:read");
  EXPECT_EQ(occurrences(Terminator(Terminator::Switch{use(2), {{0, BlockId{1}}}, BlockId{2}})), "2:read");
  EXPECT_EQ(occurrences(Terminator(Terminator::TailCall{"f", {use(3), c32(1)}})), "3:read");
  EXPECT_EQ(occurrences(Terminator(Terminator::Jump{BlockId{1}})), "");
}

TEST(Operands, RewritesOperandsInPlace) {
  Inst call = Inst::Call{at(0), "f", {use(1), c32(2), use(1)}, IrType::i32()};
  size_t seen = 0;
  for_each_operand(call, [&](Operand& op) {
    ++seen;
    if (op == use(1)) op = c32(9);
  });
  // The three arguments are visited and the dest is not, since it is a place and not an operand.
  EXPECT_EQ(seen, 3u);
  EXPECT_EQ(dump(call),
            "Call { dest: Some(Local(LocalId(0))), callee: \"f\", args: [Const(Int(9), I32), Const(Int(2), I32), "
            "Const(Int(9), I32)], ret_ty: I32 }");
  Terminator br = Terminator::Branch{use(4), BlockId{1}, BlockId{2}};
  for_each_operand(br, [](Operand& op) { op = c32(1); });
  EXPECT_EQ(dump(br), "Branch { cond: Const(Int(1), I32), then_bb: BlockId(1), else_bb: BlockId(2) }");
}

// Renaming reaches every local and block, and leaves the copies it was taken
// from alone (places share their inner nodes).
TEST(Operands, RenamesLocalsAndBlocks) {
  // The offsets differ so that a local mapped by the block function, or the reverse, shows in the
  // result.
  auto plus10 = [](LocalId x) { return LocalId{x.index + 10}; };
  auto plus5 = [](BlockId b) { return BlockId{b.index + 5}; };
  const Inst original =
      Inst::Store{Place::index_of(Place::deref(at(1)), L(2)), Operand::use(Place::field_of(at(3), 0))};
  Inst copy = original;
  rename(copy, plus10, plus5);
  EXPECT_EQ(dump(copy),
            "Store { dest_ptr: Index(Deref(Local(LocalId(11))), LocalId(12)), value: Use(Field(Local(LocalId(13)), "
            "0)) }");
  EXPECT_EQ(dump(original),
            "Store { dest_ptr: Index(Deref(Local(LocalId(1))), LocalId(2)), value: Use(Field(Local(LocalId(3)), 0)) }");
  // Both functions apply within one incoming pair: block 0 becomes 5 and its value, local 1,
  // becomes 11. The constant in the other pair stays as it is.
  Inst phi = Inst::Phi{at(0), IrType::i32(), {{BlockId{0}, use(1)}, {BlockId{1}, c32(0)}}};
  rename(phi, plus10, plus5);
  EXPECT_EQ(dump(phi),
            "Phi { dest: Local(LocalId(10)), ty: I32, incomings: [(BlockId(5), Use(Local(LocalId(11)))), (BlockId(6), "
            "Const(Int(0), I32))] }");
  // The two slots are bare local ids outside a place or an operand, so renaming has to reach them
  // separately.
  Inst check = Inst::GenCheck{L(1), L(2), use(3), "v"};
  rename(check, plus10, plus5);
  EXPECT_EQ(occurrences(check), "11:read 12:read 13:read");
  // Case values are data and stay 0 and 1. Their targets move from 1 and 2 to 6 and 7, and the
  // default from 3 to 8.
  Terminator sw = Terminator::Switch{use(1), {{0, BlockId{1}}, {1, BlockId{2}}}, BlockId{3}};
  rename(sw, plus10, plus5);
  EXPECT_EQ(
      dump(sw),
      "Switch { value: Use(Local(LocalId(11))), cases: [(0, BlockId(6)), (1, BlockId(7))], default: BlockId(8) }");
}

}  // namespace
}  // namespace vevez::ir
