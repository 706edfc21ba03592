// Whole-program dumps of a struct returned through its slot and copied, and
// of string joining, length and comparison.

#include <gtest/gtest.h>

#include <string>

#include "ir/dump.h"
#include "ir/verify.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

// One program with its expected dump, held in full beside it rather than in a golden file. The
// unnamed namespace keeps this type apart from the GoldenCase of golden_test.cpp, which has two
// fields.
struct GoldenCase {
  const char* name;
  const char* source;
  // Blocks are printed in index order without labels, each ended by a `->` line, so BlockIds are
  // found by counting those lines. In StringJoinLengthCompare the first Branch ends block 0 and
  // names 2 and 3; the second ends block 1 and names 5 and 6; `-> Return(None)` ends block 4,
  // where both jumps of the second if arrive.
  const char* dump;
};

// In StructSlotAndCopy the caller provides the room for a returned struct: make has a third
// parameter, LocalId(2), after x and y. It fills its own Point in LocalId(3), copies that into the
// slot and returns the slot's pointer, which main keeps as p in LocalId(1). `auto q = p` allocates
// a second Point and calls __vesk_copy_Point, so storing 13 in q.x leaves p alone: the sums are 13
// + 3 = 16 for q and 3 + 3 = 6 for p.
const GoldenCase kValueCases[] = {
    {"StructSlotAndCopy",
     R"vesk(struct Point {
    int x
    int y
}

fun make(int x, int y) : Point {
    return Point { x: x, y: y }
}

fun main() {
    Point p = make(3, 3)
    auto q = p
    q.x = 13
    println(q.x + q.y)
    println(p.x + p.y)
}
)vesk",
     R"dump(fn make params=[LocalId(0), LocalId(1), LocalId(2)]
  StackAlloc { dest: Local(LocalId(3)), ty: Struct("Point") }
  Call { dest: None, callee: "__vesk_drop_Point", args: [Use(Local(LocalId(3)))], ret_ty: Void }
  GepField { dest: Local(LocalId(4)), base: Local(LocalId(3)), struct_name: "Point", field_idx: 0, field_ty: I32 }
  Store { dest_ptr: Local(LocalId(4)), value: Use(Local(LocalId(0))) }
  GepField { dest: Local(LocalId(5)), base: Local(LocalId(3)), struct_name: "Point", field_idx: 1, field_ty: I32 }
  Store { dest_ptr: Local(LocalId(5)), value: Use(Local(LocalId(1))) }
  Call { dest: None, callee: "__vesk_copy_Point", args: [Use(Local(LocalId(2))), Use(Local(LocalId(3)))], ret_ty: Void }
  -> Return(Some(Use(Local(LocalId(2)))))
fn main params=[]
  StackAlloc { dest: Local(LocalId(0)), ty: Struct("Point") }
  Call { dest: None, callee: "__vesk_drop_Point", args: [Use(Local(LocalId(0)))], ret_ty: Void }
  Call { dest: Some(Local(LocalId(1))), callee: "make", args: [Const(Int(3), I32), Const(Int(3), I32), Use(Local(LocalId(0)))], ret_ty: Ptr(Struct("Point")) }
  StackAlloc { dest: Local(LocalId(2)), ty: Struct("Point") }
  Call { dest: None, callee: "__vesk_drop_Point", args: [Use(Local(LocalId(2)))], ret_ty: Void }
  Call { dest: None, callee: "__vesk_copy_Point", args: [Use(Local(LocalId(2))), Use(Local(LocalId(1)))], ret_ty: Void }
  GepField { dest: Local(LocalId(3)), base: Local(LocalId(2)), struct_name: "Point", field_idx: 0, field_ty: I32 }
  Store { dest_ptr: Local(LocalId(3)), value: Const(Int(13), I32) }
  GepField { dest: Local(LocalId(4)), base: Local(LocalId(2)), struct_name: "Point", field_idx: 0, field_ty: I32 }
  Load { dest: Local(LocalId(5)), src_ptr: Local(LocalId(4)), ty: I32 }
  GepField { dest: Local(LocalId(6)), base: Local(LocalId(2)), struct_name: "Point", field_idx: 1, field_ty: I32 }
  Load { dest: Local(LocalId(7)), src_ptr: Local(LocalId(6)), ty: I32 }
  BinOp { dest: Local(LocalId(8)), op: Add, lhs: Use(Local(LocalId(5))), rhs: Use(Local(LocalId(7))) }
  Call { dest: None, callee: "printf", args: [Const(Str("%d\n"), Ptr(I8)), Use(Local(LocalId(8)))], ret_ty: Void }
  GepField { dest: Local(LocalId(9)), base: Local(LocalId(1)), struct_name: "Point", field_idx: 0, field_ty: I32 }
  Load { dest: Local(LocalId(10)), src_ptr: Local(LocalId(9)), ty: I32 }
  GepField { dest: Local(LocalId(11)), base: Local(LocalId(1)), struct_name: "Point", field_idx: 1, field_ty: I32 }
  Load { dest: Local(LocalId(12)), src_ptr: Local(LocalId(11)), ty: I32 }
  BinOp { dest: Local(LocalId(13)), op: Add, lhs: Use(Local(LocalId(10))), rhs: Use(Local(LocalId(12))) }
  Call { dest: None, callee: "printf", args: [Const(Str("%d\n"), Ptr(I8)), Use(Local(LocalId(13)))], ret_ty: Void }
  -> Return(None)
fn __vesk_drop_Point params=[LocalId(0)]
  -> Return(None)
fn __vesk_copy_Point params=[LocalId(0), LocalId(1)]
  GepField { dest: Local(LocalId(2)), base: Local(LocalId(1)), struct_name: "Point", field_idx: 0, field_ty: I32 }
  GepField { dest: Local(LocalId(3)), base: Local(LocalId(0)), struct_name: "Point", field_idx: 0, field_ty: I32 }
  Load { dest: Local(LocalId(4)), src_ptr: Local(LocalId(2)), ty: I32 }
  Store { dest_ptr: Local(LocalId(3)), value: Use(Local(LocalId(4))) }
  GepField { dest: Local(LocalId(5)), base: Local(LocalId(1)), struct_name: "Point", field_idx: 1, field_ty: I32 }
  GepField { dest: Local(LocalId(6)), base: Local(LocalId(0)), struct_name: "Point", field_idx: 1, field_ty: I32 }
  Load { dest: Local(LocalId(7)), src_ptr: Local(LocalId(5)), ty: I32 }
  Store { dest_ptr: Local(LocalId(6)), value: Use(Local(LocalId(7))) }
  -> Return(None)
fn __vesk_clone_Point params=[LocalId(0)]
  Alloc { dest: Local(LocalId(1)), ty: Struct("Point") }
  Call { dest: None, callee: "__vesk_copy_Point", args: [Use(Local(LocalId(1))), Use(Local(LocalId(0)))], ret_ty: Void }
  -> Return(Some(Use(Local(LocalId(1)))))
)dump"},
    {"StringJoinLengthCompare",
     R"vesk(fun main() {
    string a = "ab"
    string b = a + "cd"
    println(b)
    println(len(b))
    println(b.len())
    if (b == "abcd") {
        println("eq")
    }
    if (a != b) {
        println("ne")
    }
}
)vesk",
     R"dump(fn main params=[]
  StackAlloc { dest: Local(LocalId(0)), ty: Ptr(I8) }
  Call { dest: Some(Local(LocalId(1))), callee: "__vesk_str_dup", args: [Const(Str("ab"), Ptr(I8))], ret_ty: Ptr(I8) }
  Store { dest_ptr: Local(LocalId(0)), value: Use(Local(LocalId(1))) }
  Load { dest: Local(LocalId(2)), src_ptr: Local(LocalId(0)), ty: Ptr(I8) }
  Call { dest: Some(Local(LocalId(3))), callee: "__vesk_str_concat", args: [Use(Local(LocalId(2))), Const(Str("cd"), Ptr(I8))], ret_ty: Ptr(I8) }
  StackAlloc { dest: Local(LocalId(4)), ty: Ptr(I8) }
  Store { dest_ptr: Local(LocalId(4)), value: Use(Local(LocalId(3))) }
  Load { dest: Local(LocalId(5)), src_ptr: Local(LocalId(4)), ty: Ptr(I8) }
  Call { dest: None, callee: "printf", args: [Const(Str("%s\n"), Ptr(I8)), Use(Local(LocalId(5)))], ret_ty: Void }
  Load { dest: Local(LocalId(6)), src_ptr: Local(LocalId(4)), ty: Ptr(I8) }
  Call { dest: Some(Local(LocalId(7))), callee: "strlen", args: [Use(Local(LocalId(6)))], ret_ty: I64 }
  Call { dest: None, callee: "printf", args: [Const(Str("%lld\n"), Ptr(I8)), Use(Local(LocalId(7)))], ret_ty: Void }
  Load { dest: Local(LocalId(8)), src_ptr: Local(LocalId(4)), ty: Ptr(I8) }
  Call { dest: Some(Local(LocalId(9))), callee: "strlen", args: [Use(Local(LocalId(8)))], ret_ty: I64 }
  Call { dest: None, callee: "printf", args: [Const(Str("%lld\n"), Ptr(I8)), Use(Local(LocalId(9)))], ret_ty: Void }
  Load { dest: Local(LocalId(10)), src_ptr: Local(LocalId(4)), ty: Ptr(I8) }
  Call { dest: Some(Local(LocalId(11))), callee: "__vesk_str_eq", args: [Use(Local(LocalId(10))), Const(Str("abcd"), Ptr(I8))], ret_ty: I1 }
  -> Branch { cond: Use(Local(LocalId(11))), then_bb: BlockId(2), else_bb: BlockId(3) }
  Load { dest: Local(LocalId(12)), src_ptr: Local(LocalId(0)), ty: Ptr(I8) }
  Load { dest: Local(LocalId(13)), src_ptr: Local(LocalId(4)), ty: Ptr(I8) }
  Call { dest: Some(Local(LocalId(14))), callee: "__vesk_str_eq", args: [Use(Local(LocalId(12))), Use(Local(LocalId(13)))], ret_ty: I1 }
  BinOp { dest: Local(LocalId(15)), op: BitXor, lhs: Use(Local(LocalId(14))), rhs: Const(Bool(true), I1) }
  -> Branch { cond: Use(Local(LocalId(15))), then_bb: BlockId(5), else_bb: BlockId(6) }
  Call { dest: None, callee: "printf", args: [Const(Str("%s\n"), Ptr(I8)), Const(Str("eq"), Ptr(I8))], ret_ty: Void }
  -> Jump(BlockId(1))
  -> Jump(BlockId(1))
  -> Return(None)
  Call { dest: None, callee: "printf", args: [Const(Str("%s\n"), Ptr(I8)), Const(Str("ne"), Ptr(I8))], ret_ty: Void }
  -> Jump(BlockId(4))
  -> Jump(BlockId(4))
)dump"},
};

class LowerValueGolden : public ::testing::TestWithParam<GoldenCase> {};

// StringJoinLengthCompare pins how strings are stored and compared. The literal "ab" is duplicated
// before it goes into a, while the result of __vesk_str_concat is stored in b's slot without
// another copy. len(b) and b.len() both become strlen with an I64 result, printed by %lld.
// Inequality has no call of its own: `a != b` is __vesk_str_eq followed by BitXor with true, so
// for "ab" and "abcd" false becomes true and the branch goes to block 5.
TEST_P(LowerValueGolden, DumpMatchesAndVerifies) {
  const GoldenCase& c = GetParam();
  Module m = lower_ok(c.source);
  // The whole module is compared exactly, generated bodies included: drop, copy and clone for
  // Point follow main in the dump, and __vesk_clone_Point is there though no dumped body calls it.
  // Local ids are part of the text, so one extra temporary early in a function renumbers the lines
  // after it. A failed comparison does not stop the test, so the verifier still reports on the
  // same module.
  EXPECT_EQ(dump_program(m), c.dump);
  auto verified = verify_module(m);
  EXPECT_TRUE(verified.ok()) << (verified.ok() ? "" : verified.error());
}

// The case's name becomes the last part of the test's name, so it must be unique in the array and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Programs, LowerValueGolden, ::testing::ValuesIn(kValueCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vevez::ir::testing
