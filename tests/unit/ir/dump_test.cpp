/*
 * Pins the exact text that the dump functions give, from whole modules and bodies down to types,
 * constants, places and operands. Several tests hold a table of values beside their expected
 * spelling and compare the two in a loop. The forms nest: an instruction's text contains those of
 * its places, operands and types, and a constant operand's text contains its constant and type, so
 * a change to a small form alters many expectations at once. Escapes keep line breaks inside text
 * constants from splitting a line of the dump.
 */
#include "ir/dump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "body_builder.h"

namespace vevez::ir {
namespace {

using test::FnBuilder;
using test::i32;
using test::loc;
using test::use;

// The operand shows up as Ptr(I8), because IrType::str() is dumped as a pointer to I8 and has no
// name of its own.
Operand str(std::string text) { return Operand::constant(Const::str(std::move(text)), IrType::str()); }

// Parameters and temporaries share one numbering in order of creation, so a and b are 0 and 1 and
// sum is 2. The names of the module, the parameters and the blocks do not appear in this form.
TEST(Dump, ModuleLinesOfTheAddExample) {
  Module m("demo");
  FnBuilder f("add", IrType::i32());
  LocalId a = f.param(IrType::i32(), "a");
  LocalId b = f.param(IrType::i32(), "b");
  BlockId entry = f.block("entry");
  LocalId sum = f.temp();
  f.binop(entry, sum, IrBinOp::Add, use(a), use(b));
  // The result is discarded, so dest is None while ret_ty still says I32. The newline in the
  // format is written as an escape, which keeps the instruction on one line.
  f.inst(entry, Inst::Call{std::nullopt, "printf", {str("%d\n"), use(sum)}, IrType::i32()});
  f.term(entry, test::ret(use(sum)));
  m.functions.push_back(f.take());

  FnBuilder g("main");
  BlockId g_entry = g.block("entry");
  g.term(g_entry, test::ret());
  m.functions.push_back(g.take());

  EXPECT_EQ(dump_module(m),
            "fn add params=[LocalId(0), LocalId(1)]\n"
            "  BinOp { dest: Local(LocalId(2)), op: Add, lhs: Use(Local(LocalId(0))), rhs: Use(Local(LocalId(1))) }\n"
            "  Call { dest: None, callee: \"printf\", args: [Const(Str(\"%d\\n\"), Ptr(I8)), Use(Local(LocalId(2)))], "
            "ret_ty: I32 }\n"
            "  -> Return(Some(Use(Local(LocalId(2)))))\n"
            "fn main params=[]\n"
            "  -> Return(None)\n");
}

// Nothing marks where a block starts; the arrow line shows where it ends. Two arrow lines in a row
// therefore mean that the second block has no instructions.
TEST(Dump, EveryBlockWritesItsInstructionsThenItsTerminator) {
  FnBuilder f("f");
  BlockId b0 = f.block("entry");
  BlockId b1 = f.block("next");
  f.inst(b0, Inst::Nop{}).term(b0, test::jump(b1));
  f.term(b1, test::ret());
  EXPECT_EQ(dump_body(f.body()), "fn f params=[]\n  Nop\n  -> Jump(BlockId(1))\n  -> Return(None)\n");
  // A module without functions gives an empty text, not a header with its name.
  EXPECT_EQ(dump_module(Module("empty")), "");
}

// Compound types are written from the outside in, so a function that returns a function has a
// second Fun in its ret field. An array of unknown length says None, which keeps it apart from a
// sized one such as Some(1024).
TEST(Dump, TypeForms) {
  struct Case {
    IrType type;
    const char* text;
  } cases[] = {
      {IrType::i1(), "I1"},
      {IrType::i8(), "I8"},
      {IrType::i16(), "I16"},
      {IrType::i32(), "I32"},
      {IrType::i64(), "I64"},
      {IrType::i128(), "I128"},
      {IrType::u8(), "U8"},
      {IrType::u16(), "U16"},
      {IrType::u32(), "U32"},
      {IrType::u64(), "U64"},
      {IrType::u128(), "U128"},
      {IrType::f32(), "F32"},
      {IrType::f64(), "F64"},
      {IrType::void_(), "Void"},
      {IrType::never(), "Never"},
      {IrType::str(), "Ptr(I8)"},
      {IrType::ptr(IrType::ptr(IrType::struct_("P"))), "Ptr(Ptr(Struct(\"P\")))"},
      {IrType::array(IrType::struct_("Point"), std::nullopt), "Array { elem: Struct(\"Point\"), len: None }"},
      {IrType::array(IrType::i8(), 1024), "Array { elem: I8, len: Some(1024) }"},
      {IrType::struct_("Point"), "Struct(\"Point\")"},
      {IrType::fun({IrType::i32(), IrType::str()}, IrType::void_()), "Fun { params: [I32, Ptr(I8)], ret: Void }"},
      {IrType::fun({}, IrType::fun({}, IrType::i1())), "Fun { params: [], ret: Fun { params: [], ret: I1 } }"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump(c.type), c.text);
}

// A constant's text gives its kind but not its type: Int(5) reads the same for I32 and I64. The
// type is added by the operand that holds the constant, as in Const(Int(0), I32).
TEST(Dump, ConstForms) {
  struct Case {
    Const value;
    const char* text;
  } cases[] = {
      {Const::int_(5), "Int(5)"},
      {Const::int_(-42), "Int(-42)"},
      {Const::float_(1.5), "Float(1.5)"},
      {Const::bool_(true), "Bool(true)"},
      {Const::bool_(false), "Bool(false)"},
      {Const::char_('a'), "Char('a')"},
      {Const::str("hi"), "Str(\"hi\")"},
      {Const::null(), "Null"},
      {Const::fun_ptr("f"), "FunPtr(\"f\")"},
      {Const::size_of("Point"), "SizeOf(\"Point\")"},
      {Const::global_ptr("g"), "GlobalPtr(\"g\")"},
      {Const::undef(), "Undef"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump(c.value), c.text);
}

TEST(Dump, Int128Extremes) {
  // Shifting an all-ones unsigned value right by one clears the top bit and leaves 2^127 - 1. The
  // minimum is reached as -max - 1, because 2^127 has no signed 128-bit form that could be
  // negated.
  Int128 max = static_cast<Int128>(~static_cast<unsigned __int128>(0) >> 1);
  Int128 min = -max - 1;
  EXPECT_EQ(int128_to_string(0), "0");
  EXPECT_EQ(int128_to_string(max), "170141183460469231731687303715884105727");
  EXPECT_EQ(int128_to_string(min), "-170141183460469231731687303715884105728");
  // The lowest 64-bit value is an ordinary one at this width. Its magnitude, 2^63, does not fit a
  // signed 64-bit number, so the conversion must not take an absolute value at that size.
  EXPECT_EQ(int128_to_string(static_cast<Int128>(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(dump(Const::int_(min)), "Int(-170141183460469231731687303715884105728)");
}

// The text is the shortest that names the same double, with .0 added to whole numbers so that they
// still look like floats. Nonzero values from 0.0001 up to just below 1e16 are written in plain
// digits, others with an exponent: 9999999999999998.0, the largest double under 1e16, is written
// out, while 1e16 and 0.00001 switch. Exponents have no plus sign or padding, so the text is 1e-5
// and not 1e-05.
TEST(Dump, FloatsAreShortestWithAFractionOrAnExponent) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {100.0, "100.0"},
      {1e20, "1e20"},
      {0.00001, "1e-5"},
      {1.0, "1.0"},
      {0.25, "0.25"},
      {-3.5, "-3.5"},
      {0.1, "0.1"},
      {1e16, "1e16"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e15, "1000000000000000.0"},
      {0.0001, "0.0001"},
      {2.5e-7, "2.5e-7"},
      {-1.25e300, "-1.25e300"},
      {5e-324, "5e-324"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(float_to_string(c.value), c.text) << c.text;
  EXPECT_EQ(dump(Const::float_(100.0)), "Float(100.0)");
  EXPECT_EQ(dump(Const::float_(1e20)), "Float(1e20)");
  EXPECT_EQ(dump(Const::float_(0.00001)), "Float(1e-5)");
}

TEST(Dump, TextAndCharacterEscapes) {
  EXPECT_EQ(quote_text("a\nb"), "\"a\\nb\"");
  // The length of 10 includes the closing zero byte, which a string built from a plain pointer
  // would lose. Real control characters stand beside look-alike characters: a backslash and a t
  // come before a tab, and the digit 0 before the zero byte.
  EXPECT_EQ(quote_text(std::string("q\"b\\t\tr\r0\0", 10)), "\"q\\\"b\\\\t\\tr\\r0\\0\"");
  EXPECT_EQ(quote_text("it's"), "\"it's\"");
  EXPECT_EQ(quote_text("\x01\x7f"), "\"\\u{1}\\u{7f}\"");
  // The accented letter prints, so its two bytes stay. The bytes e2 80 a8 are U+2028, a line
  // separator, which is escaped although it is valid UTF-8.
  EXPECT_EQ(quote_text("caf\xc3\xa9 \xe2\x80\xa8"), "\"caf\xc3\xa9 \\u{2028}\"");
  // Bytes that are not UTF-8 keep their value.
  EXPECT_EQ(quote_text("a\xff"
                       "b\xc3"),
            "\"a\\x{ff}b\\x{c3}\"");
  // Which quote is escaped depends on the delimiter: a single quote is escaped in a character but
  // not in text, and a double quote the other way round.
  EXPECT_EQ(quote_char('\''), "'\\''");
  EXPECT_EQ(quote_char('"'), "'\"'");
  EXPECT_EQ(quote_char('\n'), "'\\n'");
  EXPECT_EQ(quote_char(0), "'\\0'");
  // The argument is a code point and not a byte, so 0xE9 comes out as two UTF-8 bytes.
  EXPECT_EQ(quote_char(0xE9), "'\xc3\xa9'");
  // A surrogate and a number above 0x10FFFF, the last code point, have no valid UTF-8 form, so
  // both are written as hex numbers.
  EXPECT_EQ(quote_char(0xD800), "'\\u{d800}'");
  EXPECT_EQ(quote_char(0x110000), "'\\u{110000}'");
  // A string constant holding a newline stays on one line.
  EXPECT_EQ(dump(Const::str("line\n")), "Str(\"line\\n\")");
}

TEST(Dump, PlaceAndOperandForms) {
  LocalId l1{1}, l3{3}, l4{4};
  EXPECT_EQ(dump(loc(l3)), "Local(LocalId(3))");
  EXPECT_EQ(dump(Place::field_of(loc(l1), 2)), "Field(Local(LocalId(1)), 2)");
  // The index is held as a local id and not as an operand, so LocalId(4) has no Local or Use
  // around it.
  EXPECT_EQ(dump(Place::index_of(loc(l1), l4)), "Index(Local(LocalId(1)), LocalId(4))");
  EXPECT_EQ(dump(Place::deref(loc(l1))), "Deref(Local(LocalId(1)))");
  // The innermost step comes first: take local 1, index it by local 4, take field 0 of that
  // element, then follow the pointer found there.
  EXPECT_EQ(dump(Place::deref(Place::field_of(Place::index_of(loc(l1), l4), 0))),
            "Deref(Field(Index(Local(LocalId(1)), LocalId(4)), 0))");
  EXPECT_EQ(dump(use(l3)), "Use(Local(LocalId(3)))");
  EXPECT_EQ(dump(i32(0)), "Const(Int(0), I32)");
  EXPECT_EQ(dump(LocalId{7}), "LocalId(7)");
  EXPECT_EQ(dump(BlockId{2}), "BlockId(2)");
}

TEST(Dump, TerminatorForms) {
  std::vector<std::pair<Terminator, const char*>> cases;
  cases.emplace_back(test::ret(), "Return(None)");
  cases.emplace_back(test::ret(use(LocalId{3})), "Return(Some(Use(Local(LocalId(3)))))");
  cases.emplace_back(test::jump(BlockId{2}), "Jump(BlockId(2))");
  cases.emplace_back(test::branch(use(LocalId{4}), BlockId{1}, BlockId{2}),
                     "Branch { cond: Use(Local(LocalId(4))), then_bb: BlockId(1), else_bb: BlockId(2) }");
  cases.emplace_back(Terminator::Switch{use(LocalId{5}), {{0, BlockId{3}}, {1, BlockId{4}}}, BlockId{5}},
                     "Switch { value: Use(Local(LocalId(5))), cases: [(0, BlockId(3)), (1, BlockId(4))], "
                     "default: BlockId(5) }");
  // Case values can be negative. The dump writes the switch as it stands, without folding it,
  // although the constant 1 matches no case and would go to the default.
  cases.emplace_back(Terminator::Switch{i32(1), {{-7, BlockId{1}}}, BlockId{0}},
                     "Switch { value: Const(Int(1), I32), cases: [(-7, BlockId(1))], default: BlockId(0) }");
  cases.emplace_back(Terminator::TailCall{"f", {}}, "TailCall { callee: \"f\", args: [] }");
  cases.emplace_back(Terminator::TailCall{"g", {i32(1), use(LocalId{0})}},
                     "TailCall { callee: \"g\", args: [Const(Int(1), I32), Use(Local(LocalId(0)))] }");
  cases.emplace_back(Terminator::Unreachable{}, "Unreachable");
  // A default-built terminator dumps as Unreachable, so the text cannot tell it from an explicit
  // one.
  cases.emplace_back(Terminator{}, "Unreachable");
  for (const auto& [t, text] : cases) EXPECT_EQ(dump(t), text);
}

// The text opens with the kind's name and lists its fields in a fixed order. A dest that may be
// absent is written as None or Some(...), as in Call and InlineAsm, while a required one, as in
// BinOp, stands bare.
TEST(Dump, InstructionForms) {
  LocalId l0{0}, l1{1}, l2{2};
  std::vector<std::pair<Inst, const char*>> cases;
  cases.emplace_back(Inst::Assign{loc(l0), i32(1)}, "Assign { dest: Local(LocalId(0)), value: Const(Int(1), I32) }");
  cases.emplace_back(Inst::InlineAsm{std::nullopt, "nop", "~{memory}", {}, IrType::void_()},
                     "InlineAsm { dest: None, template: \"nop\", constraints: \"~{memory}\", args: [], ret_ty: Void }");
  cases.emplace_back(Inst::InlineAsm{loc(l2), "mov $1, $0", "=r,r", {use(l1)}, IrType::i64()},
                     "InlineAsm { dest: Some(Local(LocalId(2))), template: \"mov $1, $0\", constraints: \"=r,r\", "
                     "args: [Use(Local(LocalId(1)))], ret_ty: I64 }");
  cases.emplace_back(
      Inst::BinOp{loc(l2), IrBinOp::Shr, use(l0), i32(3)},
      "BinOp { dest: Local(LocalId(2)), op: Shr, lhs: Use(Local(LocalId(0))), rhs: Const(Int(3), I32) }");
  cases.emplace_back(Inst::UnaryOp{loc(l1), IrUnOp::BitNot, use(l0)},
                     "UnaryOp { dest: Local(LocalId(1)), op: BitNot, operand: Use(Local(LocalId(0))) }");
  cases.emplace_back(Inst::Call{loc(l1), "f", {}, IrType::i32()},
                     "Call { dest: Some(Local(LocalId(1))), callee: \"f\", args: [], ret_ty: I32 }");
  cases.emplace_back(
      Inst::CallIndirect{std::nullopt, loc(l0), {i32(2)}, IrType::void_()},
      "CallIndirect { dest: None, callee: Local(LocalId(0)), args: [Const(Int(2), I32)], ret_ty: Void }");
  cases.emplace_back(Inst::Alloc{loc(l0), IrType::struct_("P")},
                     "Alloc { dest: Local(LocalId(0)), ty: Struct(\"P\") }");
  cases.emplace_back(Inst::StackAlloc{loc(l0), IrType::i1()}, "StackAlloc { dest: Local(LocalId(0)), ty: I1 }");
  cases.emplace_back(Inst::Store{loc(l0), use(l1)},
                     "Store { dest_ptr: Local(LocalId(0)), value: Use(Local(LocalId(1))) }");
  cases.emplace_back(Inst::Load{loc(l1), loc(l0), IrType::i1()},
                     "Load { dest: Local(LocalId(1)), src_ptr: Local(LocalId(0)), ty: I1 }");
  cases.emplace_back(Inst::Gep{loc(l2), loc(l0), use(l1), IrType::i8()},
                     "Gep { dest: Local(LocalId(2)), base: Local(LocalId(0)), index: Use(Local(LocalId(1))), "
                     "elem_ty: I8 }");
  cases.emplace_back(Inst::GepField{loc(l2), loc(l0), "Point", 1, IrType::f64()},
                     "GepField { dest: Local(LocalId(2)), base: Local(LocalId(0)), struct_name: \"Point\", "
                     "field_idx: 1, field_ty: F64 }");
  cases.emplace_back(Inst::Cast{loc(l1), use(l0), IrType::i64()},
                     "Cast { dest: Local(LocalId(1)), value: Use(Local(LocalId(0))), ty: I64 }");
  // An incoming pair names the predecessor block and the value to take when control arrives from
  // it. In the next case an empty list is still written, as [].
  cases.emplace_back(Inst::Phi{loc(l2), IrType::i32(), {{BlockId{1}, i32(1)}, {BlockId{2}, use(l0)}}},
                     "Phi { dest: Local(LocalId(2)), ty: I32, incomings: [(BlockId(1), Const(Int(1), I32)), "
                     "(BlockId(2), Use(Local(LocalId(0))))] }");
  cases.emplace_back(Inst::Phi{loc(l2), IrType::i32(), {}}, "Phi { dest: Local(LocalId(2)), ty: I32, incomings: [] }");
  cases.emplace_back(Inst::Move{loc(l1), loc(l0)}, "Move { dest: Local(LocalId(1)), src: Local(LocalId(0)) }");
  cases.emplace_back(Inst::Drop{loc(l0)}, "Drop { place: Local(LocalId(0)) }");
  cases.emplace_back(
      Inst::GenCheck{l1, l2, use(l0), "p"},
      "GenCheck { saw_slot: LocalId(1), ref_slot: LocalId(2), ptr: Use(Local(LocalId(0))), var: \"p\" }");
  cases.emplace_back(Inst::GenCapture{l1, l2, use(l0)},
                     "GenCapture { saw_slot: LocalId(1), ref_slot: LocalId(2), ptr: Use(Local(LocalId(0))) }");
  cases.emplace_back(Inst::Nop{}, "Nop");
  // The table holds 19 kinds plus a second form each of InlineAsm and Phi. The count catches a row
  // lost in an edit, so it has to change when a row is added.
  ASSERT_EQ(cases.size(), 21u);
  for (const auto& [inst, text] : cases) EXPECT_EQ(dump(inst), text);
}

// These samples have to agree with the words used in the dumps above; GenCapture, for example,
// also opens that instruction's text. A list of names shifted by one against its enum would give
// the wrong name here.
TEST(Dump, OperatorNamesFollowTheirOrder) {
  EXPECT_EQ(dump(IrBinOp::Add), "Add");
  EXPECT_EQ(dump(IrBinOp::Pow), "Pow");
  EXPECT_EQ(dump(IrBinOp::Or), "Or");
  EXPECT_EQ(dump(IrBinOp::BitXor), "BitXor");
  EXPECT_EQ(dump(IrUnOp::Neg), "Neg");
  EXPECT_EQ(dump(IrUnOp::Not), "Not");
  EXPECT_EQ(inst_kind_name(InstKind::GenCapture), "GenCapture");
  EXPECT_EQ(terminator_kind_name(TerminatorKind::TailCall), "TailCall");
  EXPECT_EQ(const_kind_name(ConstKind::GlobalPtr), "GlobalPtr");
  EXPECT_EQ(place_kind_name(PlaceKind::Deref), "Deref");
}

}  // namespace
}  // namespace vevez::ir
