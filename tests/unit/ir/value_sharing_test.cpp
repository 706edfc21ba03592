// Copies of IR values share their children; a change through one copy must
// never show through another, and a value assigned from inside itself stays whole.
#include <gtest/gtest.h>

#include "ir/inst.h"
#include "ir/ir_type.h"
#include "ir/value.h"

namespace vevez::ir {
namespace {

TEST(ValueSharing, ChangingACopiedConstantLeavesTheOriginal) {
  Operand a = Operand::constant(Const::str("hello"), IrType::str());
  Operand b = a;
  b.constant().value.text = "changed";
  b.constant().ty = IrType::ptr(IrType::struct_("S"));
  EXPECT_EQ(a.constant().value.text, "hello");
  EXPECT_EQ(a.constant().ty, IrType::str());
  EXPECT_EQ(b.constant().value.text, "changed");
  EXPECT_NE(a, b);

  // Reading through a non-const operand leaves both equal and unchanged.
  Operand c = a;
  EXPECT_EQ(c.constant().value.kind, ConstKind::Str);
  EXPECT_EQ(a, c);
}

TEST(ValueSharing, EqualityLooksThroughTheBoxes) {
  EXPECT_EQ(Operand::constant(Const::int_(7), IrType::i32()), Operand::constant(Const::int_(7), IrType::i32()));
  EXPECT_NE(Operand::constant(Const::int_(7), IrType::i32()), Operand::constant(Const::int_(7), IrType::i64()));
  EXPECT_NE(Operand::constant(Const::int_(7), IrType::i32()), Operand::use(LocalId{7}));
  EXPECT_EQ(IrType::ptr(IrType::array(IrType::i8(), 4)), IrType::ptr(IrType::array(IrType::i8(), 4)));
  EXPECT_NE(IrType::ptr(IrType::array(IrType::i8(), 4)), IrType::ptr(IrType::array(IrType::i8(), 5)));
  EXPECT_NE(IrType::ptr(IrType::i8()), IrType::i8());
  EXPECT_EQ(Place::field_of(Place::deref(Place::of(LocalId{1})), 2),
            Place::field_of(Place::deref(Place::of(LocalId{1})), 2));
  EXPECT_NE(Place::field_of(Place::of(LocalId{1}), 2), Place::field_of(Place::of(LocalId{3}), 2));
}

TEST(ValueSharing, AssigningFromInsideItselfKeepsTheValue) {
  IrType t = IrType::ptr(IrType::ptr(IrType::struct_("Node")));
  t = t.pointee();
  EXPECT_EQ(t, IrType::ptr(IrType::struct_("Node")));
  t = t.pointee();
  EXPECT_EQ(t, IrType::struct_("Node"));

  IrType f = IrType::fun({IrType::i32()}, IrType::ptr(IrType::i8()));
  IrType keep = f;
  f = f.ret();
  EXPECT_EQ(f, IrType::str());
  EXPECT_EQ(keep.ret(), IrType::str());
  ASSERT_EQ(keep.params.size(), 1u);

  Place p = Place::field_of(Place::index_of(Place::of(LocalId{4}), LocalId{5}), 1);
  Place copy = p;
  p = p.base();
  EXPECT_EQ(p, Place::index_of(Place::of(LocalId{4}), LocalId{5}));
  p = p.base();
  EXPECT_EQ(p, Place::of(LocalId{4}));
  EXPECT_EQ(copy.root(), LocalId{4});
  EXPECT_EQ(copy.base().local, LocalId{5});

  Operand o = Operand::constant(Const::int_(1), IrType::i64());
  o = o;
  EXPECT_EQ(o.constant().value.int_value, 1);
}

TEST(ValueSharing, RecordsStaySmall) {
  // Blocks hold instructions by value and grow by moving them; these bounds
  // keep the instruction record from creeping back to several hundred bytes.
  EXPECT_LE(sizeof(Operand), 32u);
  EXPECT_LE(sizeof(IrType), 88u);
  EXPECT_LE(sizeof(Inst), 216u);
}

}  // namespace
}  // namespace vevez::ir
