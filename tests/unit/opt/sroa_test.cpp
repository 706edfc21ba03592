/*
 * Feeds sroa bodies that hold struct slots and compares the printed result with an expected text,
 * or with the text from before when nothing may change. A slot whose address serves just for field
 * addresses and drops is replaced by one slot per field; other uses keep it whole. The expected
 * texts depend on local numbering: the new slots take the ids after the last local the builder
 * made, slot by slot and field by field.
 */
#include "opt/sroa.h"

#include <gtest/gtest.h>

#include "opt_test_util.h"

namespace vevez::opt::test {
namespace {

const IrType kPoint = IrType::struct_("Point");
const IrType kPointPtr = IrType::ptr(kPoint);

// Layouts that sroa is given along with the body. Point has two scalar fields to split into, Named
// holds a string, and Empty has no field that could get a slot.
StructTable table() {
  StructTable t;
  t.insert("Point", {{"x", IrType::i32()}, {"y", IrType::f64()}});
  t.insert("Named", {{"name", IrType::str()}});
  t.insert("Empty", {});
  return t;
}

// The struct name is fixed, so base must be a Point slot. idx 0 is the i32 x and idx 1 the f64 y,
// and ty has to agree with that.
Inst field(LocalId d, LocalId base, uint32_t idx, IrType ty) {
  return Inst::GepField{loc(d), loc(base), "Point", idx, std::move(ty)};
}

TEST(Sroa, ASlotUsedFieldByFieldSplitsIntoZeroFilledFieldSlots) {
  FnBuilder f("f", IrType::i32());
  // Ids follow the order of creation: p is 0, fx 1, fy 2 and t 3, so the slots for x and y become
  // 4 and 5.
  LocalId s = f.var("p", kPointPtr), fx = f.temp(IrType::ptr(IrType::i32())), fy = f.temp(IrType::ptr(IrType::f64()));
  LocalId t = f.temp();
  BlockId b = f.block("entry");
  f.inst(b, alloc(s, kPoint)).inst(b, field(fx, s, 0, IrType::i32())).inst(b, field(fy, s, 1, IrType::f64()));
  f.inst(b, store(fx, i32(3))).inst(b, store(fy, cf(IrType::f64(), 1.5))).inst(b, load(t, fx, IrType::i32()));
  f.inst(b, drop(s)).term(b, ret(use(t)));
  Body body = f.take();
  EXPECT_TRUE(sroa(body, table()));
  // Each field slot is zeroed straight after its allocation, ahead of the stores from the source.
  // Both GepField instructions and the drop are gone, and what went through fx or fy now names
  // slot 4 or 5 directly.
  EXPECT_EQ(show(body),
            "entry_0:\n"
            "  StackAlloc { dest: Local(LocalId(4)), ty: I32 }\n"
            "  Store { dest_ptr: Local(LocalId(4)), value: Const(Int(0), I32) }\n"
            "  StackAlloc { dest: Local(LocalId(5)), ty: F64 }\n"
            "  Store { dest_ptr: Local(LocalId(5)), value: Const(Float(0.0), F64) }\n"
            "  Store { dest_ptr: Local(LocalId(4)), value: Const(Int(3), I32) }\n"
            "  Store { dest_ptr: Local(LocalId(5)), value: Const(Float(1.5), F64) }\n"
            "  Load { dest: Local(LocalId(3)), src_ptr: Local(LocalId(4)), ty: I32 }\n"
            "  -> Return(Some(Use(Local(LocalId(3)))))\n");
  // The replacement has to be a proper slot itself: a pointer to the field type, flagged as a
  // variable.
  EXPECT_EQ(body.local(LocalId{4}).ty, IrType::ptr(IrType::i32()));
  EXPECT_EQ(body.local(LocalId{4}).is_var, 1);
  EXPECT_TRUE(well_formed(body));
}

// Each shape uses the slot or a field address once more in a way that keeps it whole.
TEST(Sroa, SlotsReachedAnyOtherWayStayWhole) {
  // extra adds the one use under test to a body that would otherwise split. The lambdas capture
  // nothing, so they convert to this plain function pointer, and each leaves the parameters it
  // does not need unnamed.
  struct Shape {
    const char* what;
    void (*extra)(FnBuilder&, BlockId, LocalId slot, LocalId fx, LocalId spare);
  } shapes[] = {
      {"slot passed to a call", [](FnBuilder& f, BlockId b, LocalId s, LocalId,
                                   LocalId) { f.inst(b, call(std::nullopt, "g", {use(s)}, IrType::void_())); }},
      {"field address passed to a call",
       [](FnBuilder& f, BlockId b, LocalId, LocalId fx, LocalId) {
         // The callee may read or write through this address, so the field has to stay where the
         // address points.
         f.inst(b, call(std::nullopt, "g", {use(fx)}, IrType::void_()));
       }},
      {"slot stored somewhere",
       [](FnBuilder& f, BlockId b, LocalId s, LocalId, LocalId spare) { f.inst(b, store(spare, use(s))); }},
      {"slot copied", [](FnBuilder& f, BlockId b, LocalId s, LocalId, LocalId spare) { f.assign(b, spare, use(s)); }},
      {"field address copied",
       [](FnBuilder& f, BlockId b, LocalId, LocalId fx, LocalId spare) { f.assign(b, spare, use(fx)); }},
      {"slot loaded whole",
       [](FnBuilder& f, BlockId b, LocalId s, LocalId, LocalId spare) { f.inst(b, load(spare, s, kPoint)); }},
      {"slot stored whole",
       [](FnBuilder& f, BlockId b, LocalId s, LocalId, LocalId spare) { f.inst(b, store(s, use(spare))); }},
      {"field read through a deref", [](FnBuilder& f, BlockId b, LocalId, LocalId fx,
                                        LocalId spare) { f.assign(b, spare, Operand::use(Place::deref(loc(fx)))); }},
  };
  for (const Shape& shape : shapes) {
    FnBuilder f("f", IrType::i32());
    LocalId s = f.var("p", kPointPtr), fx = f.temp(IrType::ptr(IrType::i32())), spare = f.var("q", kPointPtr);
    BlockId b = f.block("entry");
    // On its own this is the pattern that splits: allocate, take a field address, store through
    // it. A refusal therefore comes from what shape.extra adds.
    f.inst(b, alloc(s, kPoint)).inst(b, field(fx, s, 0, IrType::i32())).inst(b, store(fx, i32(1)));
    shape.extra(f, b, s, fx, spare);
    f.term(b, ret(i32(0)));
    Body body = f.take();
    std::string before = show(body);
    EXPECT_FALSE(sroa(body, table())) << shape.what;
    // The false result alone would not reveal a half-done rewrite, so the text is compared too.
    EXPECT_EQ(show(body), before) << shape.what;
  }
}

TEST(Sroa, PointerFieldsEmptyStructsAndTwoSlots) {
  FnBuilder f("f");
  LocalId named = f.var("n", IrType::ptr(IrType::struct_("Named"))),
          empty = f.var("e", IrType::ptr(IrType::struct_("Empty")));
  // The six locals of this function take ids 0 to 5, so the fields of a become 6 and 7 and those
  // of b become 8 and 9.
  LocalId a = f.var("a", kPointPtr), b2 = f.var("b", kPointPtr);
  LocalId fa = f.temp(IrType::ptr(IrType::i32())), fb = f.temp(IrType::ptr(IrType::i32()));
  BlockId b = f.block("entry");
  f.inst(b, alloc(named, IrType::struct_("Named"))).inst(b, alloc(empty, IrType::struct_("Empty")));
  f.inst(b, alloc(a, kPoint)).inst(b, alloc(b2, kPoint));
  f.inst(b, field(fa, a, 0, IrType::i32())).inst(b, field(fb, b2, 0, IrType::i32()));
  f.inst(b, store(fa, i32(1))).inst(b, store(fb, i32(2))).inst(b, drop(empty));
  f.term(b, ret());
  Body body = f.take();
  EXPECT_TRUE(sroa(body, table()));
  // Named keeps its slot. Empty leaves nothing behind, neither allocation nor drop, as it has no
  // fields to replace it with. Each Point turns into two slots even though the body touches x
  // alone: the y slots 7 and 9 are still allocated and zeroed.
  EXPECT_EQ(show(body),
            "entry_0:\n"
            "  StackAlloc { dest: Local(LocalId(0)), ty: Struct(\"Named\") }\n"
            "  StackAlloc { dest: Local(LocalId(6)), ty: I32 }\n"
            "  Store { dest_ptr: Local(LocalId(6)), value: Const(Int(0), I32) }\n"
            "  StackAlloc { dest: Local(LocalId(7)), ty: F64 }\n"
            "  Store { dest_ptr: Local(LocalId(7)), value: Const(Float(0.0), F64) }\n"
            "  StackAlloc { dest: Local(LocalId(8)), ty: I32 }\n"
            "  Store { dest_ptr: Local(LocalId(8)), value: Const(Int(0), I32) }\n"
            "  StackAlloc { dest: Local(LocalId(9)), ty: F64 }\n"
            "  Store { dest_ptr: Local(LocalId(9)), value: Const(Float(0.0), F64) }\n"
            "  Store { dest_ptr: Local(LocalId(6)), value: Const(Int(1), I32) }\n"
            "  Store { dest_ptr: Local(LocalId(8)), value: Const(Int(2), I32) }\n"
            "  -> Return(None)\n");

  // A body without slots gives sroa nothing to do, which has to be reported as no change.
  FnBuilder g("g");
  BlockId gb = g.block("entry");
  g.term(gb, ret());
  Body plain = g.take();
  EXPECT_FALSE(sroa(plain, table()));
}

// A slot kept whole beside one that splits: only the split slot's field
// addresses are redirected.
TEST(Sroa, ASlotKeptWholeKeepsItsFieldAddressesBesideASplitOne) {
  FnBuilder f("f", IrType::i32());
  LocalId kept = f.var("k", kPointPtr), split = f.var("s", kPointPtr);
  // With k as 0, s as 1, fk as 2, fs as 3 and t as 4, the split slot's fields become 5 and 6.
  LocalId fk = f.temp(IrType::ptr(IrType::i32())), fs = f.temp(IrType::ptr(IrType::i32()));
  LocalId t = f.temp();
  BlockId b = f.block("entry");
  BlockId next = f.block("next");
  f.inst(b, alloc(kept, kPoint)).inst(b, alloc(split, kPoint));
  f.inst(b, field(fk, kept, 0, IrType::i32())).inst(b, field(fs, split, 0, IrType::i32()));
  // The call makes kept unsplittable. The jump moves the uses of both field addresses into a
  // different block from the one that computes them, so the redirection has to reach across
  // blocks.
  f.inst(b, call(std::nullopt, "g", {use(kept)}, IrType::void_())).term(b, jump(next));
  f.inst(next, store(fk, i32(1))).inst(next, store(fs, i32(2))).inst(next, load(t, fk, IrType::i32()));
  f.term(next, ret(use(t)));
  Body body = f.take();
  EXPECT_TRUE(sroa(body, table()));
  // fk is still local 2 and its GepField remains, while the store through fs now goes to slot 5.
  EXPECT_EQ(show(body),
            "entry_0:\n"
            "  StackAlloc { dest: Local(LocalId(0)), ty: Struct(\"Point\") }\n"
            "  StackAlloc { dest: Local(LocalId(5)), ty: I32 }\n"
            "  Store { dest_ptr: Local(LocalId(5)), value: Const(Int(0), I32) }\n"
            "  StackAlloc { dest: Local(LocalId(6)), ty: F64 }\n"
            "  Store { dest_ptr: Local(LocalId(6)), value: Const(Float(0.0), F64) }\n"
            "  GepField { dest: Local(LocalId(2)), base: Local(LocalId(0)), struct_name: \"Point\", field_idx: 0, "
            "field_ty: I32 }\n"
            "  Call { dest: None, callee: \"g\", args: [Use(Local(LocalId(0)))], ret_ty: Void }\n"
            "  -> Jump(BlockId(1))\n"
            "next_1:\n"
            "  Store { dest_ptr: Local(LocalId(2)), value: Const(Int(1), I32) }\n"
            "  Store { dest_ptr: Local(LocalId(5)), value: Const(Int(2), I32) }\n"
            "  Load { dest: Local(LocalId(4)), src_ptr: Local(LocalId(2)), ty: I32 }\n"
            "  -> Return(Some(Use(Local(LocalId(4)))))\n");
  EXPECT_TRUE(well_formed(body));
}

}  // namespace
}  // namespace vevez::opt::test
