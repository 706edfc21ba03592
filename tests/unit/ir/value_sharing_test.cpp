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

TEST(ValueSharing, ChangingACopiedCalleeLeavesTheOriginal) {
  Inst call = Inst::Call{std::nullopt, "printf", {}, IrType::i32()};
  Inst copy = call;
  copy.as<Inst::Call>().callee = "puts";
  EXPECT_EQ(call.as<Inst::Call>().callee, "printf");
  EXPECT_EQ(copy.as<Inst::Call>().callee, std::string("puts"));
  const std::string& name = call.as<Inst::Call>().callee;
  EXPECT_EQ(name.size(), 6u);
  copy.as<Inst::Call>().callee = "";
  EXPECT_TRUE(copy.as<Inst::Call>().callee.empty());
}

TEST(ValueSharing, RecordsStaySmall) {
  // Blocks hold instructions by value and grow by moving them; these bounds
  // keep the instruction record from creeping back to several hundred bytes.
  EXPECT_LE(sizeof(Operand), 32u);
  EXPECT_LE(sizeof(IrType), 48u);
  EXPECT_LE(sizeof(Inst), 136u);
}

TEST(ValueSharing, ChangingACopiedTypeNameOrParameterListLeavesTheOriginal) {
  IrType s = IrType::struct_("Point");
  IrType t = s;
  t.name = "Other";
  EXPECT_EQ(s.name, "Point");
  EXPECT_EQ(t.name, std::string("Other"));
  EXPECT_NE(s, t);
  t.name = std::string();
  EXPECT_TRUE(t.name.empty());
  EXPECT_EQ(t.name, "");
  EXPECT_EQ("__vesk_clone_" + s.name, "__vesk_clone_Point");
  const std::string& read = s.name;
  EXPECT_EQ(read, "Point");

  IrType f = IrType::fun({IrType::i32(), IrType::str()}, IrType::void_());
  IrType g = f;
  g.params[0] = IrType::i64();
  g.params.push_back(IrType::f64());
  ASSERT_EQ(f.params.size(), 2u);
  EXPECT_EQ(f.params[0], IrType::i32());
  EXPECT_EQ(g.params.size(), 3u);
  EXPECT_NE(f, g);
  const std::vector<IrType>& list = f.params;
  EXPECT_EQ(list, (std::vector<IrType>{IrType::i32(), IrType::str()}));

  // A type with no parameters loops over none, and equals one whose list was emptied.
  IrType plain = IrType::i32();
  for (IrType& p : plain.params) p = IrType::i8();
  g.params = std::vector<IrType>{};
  EXPECT_EQ(g.params, IrType::fun({}, IrType::void_()).params);
  EXPECT_EQ(plain, IrType::i32());
}

TEST(ValueSharing, SharedPointerTypesStayApartWhenOneChanges) {
  // Pointers to plain types share one target; writing through one must not
  // reach the others.
  IrType a = IrType::ptr(IrType::i32());
  IrType b = IrType::ptr(IrType::i32());
  EXPECT_EQ(a, b);
  a.inner.writable() = IrType::i64();
  EXPECT_EQ(a, IrType::ptr(IrType::i64()));
  EXPECT_EQ(b.pointee(), IrType::i32());
  EXPECT_EQ(IrType::ptr(IrType::i32()).pointee(), IrType::i32());
  EXPECT_EQ(IrType::str(), IrType::ptr(IrType::i8()));
  // A named or nested target is never taken for a plain one.
  EXPECT_EQ(IrType::ptr(IrType::struct_("S")).pointee().name, "S");
  EXPECT_EQ(IrType::ptr(IrType::ptr(IrType::u8())).pointee(), IrType::ptr(IrType::u8()));
}

}  // namespace
}  // namespace vevez::ir
