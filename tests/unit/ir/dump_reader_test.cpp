/*
 * Checks that text from the dump functions can be parsed back, by dumping the parsed value again
 * and comparing texts. Single instructions and terminators go through read_inst and
 * read_terminator, bad input is matched against exact error text, and a hand-built module goes
 * through read_module in its detailed and plain forms. A read gives a result whose ok() has to
 * hold before the value is dereferenced, so the tests stop at a failed read. The two module tests
 * share sample_module, and a change there can move the indexes that they expect.
 */
#include "ir/dump_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "body_builder.h"
#include "ir/dump.h"
#include "ir/forms.h"
#include "ir/runtime_fns.h"
#include "ir/verify.h"

namespace vevez::ir {
namespace {

// Each line reads back to a value whose dump is the line itself.
TEST(DumpReader, EveryFormReadsBack) {
  // Raw strings let backslashes reach the reader as written, so \t here is an escape for the
  // reader to decode and not a tab. The first integer is -2^127, the lowest signed 128-bit value.
  // Its magnitude is one more than the highest positive value, so a reader that parsed the digits
  // into a signed number and negated afterwards would overflow on it.
  const std::vector<std::string> insts = {
      R"(Assign { dest: Local(LocalId(0)), value: Const(Int(-170141183460469231731687303715884105728), I128) })",
      R"(Assign { dest: Field(Deref(Local(LocalId(1))), 2), value: Const(Float(1e20), F64) })",
      R"(InlineAsm { dest: None, template: "mov {0}, 1", constraints: "=r", args: [], ret_ty: Void })",
      R"(BinOp { dest: Local(LocalId(2)), op: Shr, lhs: Use(Index(Local(LocalId(0)), LocalId(1))), rhs: Const(Int(3), U8) })",
      R"(UnaryOp { dest: Local(LocalId(2)), op: BitNot, operand: Const(Bool(true), I1) })",
      R"(Call { dest: None, callee: "printf", args: [Const(Str("a\"b\\c\t\n\0\u{1}é"), Ptr(I8)), Const(Char('\''), I32)], ret_ty: Void })",
      R"(Call { dest: Some(Local(LocalId(4))), callee: "f", args: [Const(Str("\x{ff}"), Ptr(I8)), Const(Char('é'), I32)], ret_ty: Fun { params: [I32, Ptr(I8)], ret: Void } })",
      R"(CallIndirect { dest: Some(Local(LocalId(5))), callee: Local(LocalId(6)), args: [Const(Null, Ptr(Struct("__Closure")))], ret_ty: I64 })",
      R"(Alloc { dest: Local(LocalId(0)), ty: Struct("Point") })",
      R"(StackAlloc { dest: Local(LocalId(0)), ty: Array { elem: I8, len: Some(1024) } })",
      R"(Store { dest_ptr: Local(LocalId(0)), value: Const(FunPtr("g"), Ptr(Void)) })",
      R"(Load { dest: Local(LocalId(1)), src_ptr: Local(LocalId(0)), ty: Array { elem: Struct("P"), len: None } })",
      R"(Gep { dest: Local(LocalId(1)), base: Local(LocalId(0)), index: Const(SizeOf("P"), I64), elem_ty: F32 })",
      R"(GepField { dest: Local(LocalId(1)), base: Local(LocalId(0)), struct_name: "P", field_idx: 3, field_ty: U16 })",
      R"(Cast { dest: Local(LocalId(1)), value: Const(Float(0.00001), F64), ty: I32 })",
      R"(Phi { dest: Local(LocalId(1)), ty: I32, incomings: [(BlockId(0), Const(Undef, I32)), (BlockId(2), Use(Local(LocalId(3))))] })",
      R"(Move { dest: Local(LocalId(1)), src: Local(LocalId(0)) })",
      R"(Drop { place: Local(LocalId(7)) })",
      R"(GenCheck { saw_slot: LocalId(1), ref_slot: LocalId(2), ptr: Use(Local(LocalId(3))), var: "p" })",
      R"(GenCapture { saw_slot: LocalId(1), ref_slot: LocalId(2), ptr: Const(GlobalPtr("g"), Ptr(I8)) })",
      "Nop",
  };
  for (const std::string& line : insts) {
    auto inst = read_inst(line);
    ASSERT_TRUE(inst.ok()) << line << "\n" << inst.error();
    // Floats come back in their shortest form: 0.00001 is dumped as 1e-5.
    std::string expected = line;
    if (auto at = expected.find("0.00001"); at != std::string::npos) expected.replace(at, 7, "1e-5");
    EXPECT_EQ(dump(*inst), expected);
  }
  // Comparing text also tells apart values that == cannot: NaN is unequal to itself and -0.0
  // equals 0.0, yet each has its own spelling in the TailCall line.
  const std::vector<std::string> terms = {
      "Return(None)",
      "Return(Some(Use(Local(LocalId(2)))))",
      "Jump(BlockId(2))",
      "Branch { cond: Use(Local(LocalId(4))), then_bb: BlockId(1), else_bb: BlockId(2) }",
      "Switch { value: Use(Local(LocalId(5))), cases: [(0, BlockId(3)), (-1, BlockId(4))], default: BlockId(5) }",
      "Switch { value: Const(Int(1), I32), cases: [], default: BlockId(0) }",
      R"(TailCall { callee: "f", args: [Const(Float(NaN), F64), Const(Float(-inf), F32), Const(Float(-0.0), F64)] })",
      "Unreachable",
  };
  for (const std::string& line : terms) {
    auto t = read_terminator(line);
    ASSERT_TRUE(t.ok()) << line << "\n" << t.error();
    EXPECT_EQ(dump(*t), line);
  }
}

// Errors read as line:column: message, both counted from 1, and the column is where reading
// stopped, often just past the offending token. In the I33 case the name fills columns 56 to 58
// and the error says 59. The unfinished text is reported at 56, one past the 55 characters of its
// line.
TEST(DumpReader, ErrorsNameWhereAndWhat) {
  struct Case {
    std::string line;
    std::string error;
  };
  // The last case is 2^127, one above the highest signed 128-bit value. Its 39 digits fill columns
  // 52 to 90, so the error is at 91.
  for (const Case& c : std::vector<Case>{
           {"Frob { dest: Local(LocalId(0)) }", "1:8: unknown instruction `Frob`"},
           {"Drop { place: Local(LocalId(0)) } x", "1:34: unexpected text after the value"},
           {"Drop { place: Local(LocalId(-1)) }", "1:31: number out of range"},
           {"Drop { place: Local(LocalId(0) }", "1:31: expected `)`"},
           {"Assign { dest: Local(LocalId(0)), value: Const(Int(1), I33) }", "1:59: unknown type `I33`"},
           {R"(Call { dest: None, callee: "f, args: [], ret_ty: Void })", "1:56: unfinished text"},
           {R"(Call { dest: None, callee: "\q", args: [], ret_ty: Void })", "1:31: unknown escape \\q"},
           {"Assign { dest: Local(LocalId(0)), value: Const(Int(170141183460469231731687303715884105728), I128) }",
            "1:91: integer out of range"},
       }) {
    auto inst = read_inst(c.line);
    ASSERT_FALSE(inst.ok()) << c.line;
    EXPECT_EQ(inst.error(), c.error) << c.line;
  }
  auto m = read_module("fn f params=[]\n  -> Return(None)\nnot a line\n");
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error(), "3:1: expected an instruction, a terminator or `fn`");
  // An instruction needs an open function. The column is that of the line's start, 1, and not that
  // of the word after the indent.
  auto early = read_module("  Nop\n");
  ASSERT_FALSE(early.ok());
  EXPECT_EQ(early.error(), "1:1: expected `fn` before this line");
}

// Locals are numbered in order of creation: n is 0, s is 1 and the two temporaries are 2 and 3.
// The blocks entry and done are 0 and 1. The tests below look things up by these numbers.
Module sample_module() {
  Module m("sample");
  m.structs.insert("P", StructFields{{"x", IrType::i32()}, {"name", IrType::str()}});
  m.init_fn = "main";
  m.globals.push_back(Global{"g", IrType::str(), std::nullopt, GlobalLinkage::Exported, std::nullopt});
  m.externs.push_back(ExternFn{"puts", {IrType::str()}, std::nullopt, IrType::i32(), false, false});
  test::FnBuilder f("main", IrType::i32());
  LocalId p = f.param(IrType::i32(), "n");
  LocalId slot = f.var("s", IrType::ptr(IrType::str()));
  LocalId t = f.temp(IrType::str());
  LocalId wide = f.temp(IrType::i64());
  BlockId entry = f.block("entry");
  BlockId done = f.block("done");
  f.inst(entry, Inst::StackAlloc{test::loc(slot), IrType::str()})
      .inst(entry,
            Inst::Call{
                test::loc(t), "__vesk_str_dup", {Operand::constant(Const::str("hi"), IrType::str())}, IrType::str()})
      .inst(entry, Inst::Store{test::loc(slot), test::use(t)})
      .inst(entry, Inst::Cast{test::loc(wide), test::use(p), IrType::i64()})
      .inst(entry, Inst::Drop{test::loc(slot)})
      .term(entry, test::jump(done))
      .term(done, test::ret(test::use(p)));
  // The remaining fields are set on the finished body, with values other than empty or zero where
  // possible, so that one written to the detailed text but not read back shows as a changed dump.
  Body b = f.take();
  b.locals[t.index].drop_kind = DropKind::Free;
  b.address_taken.push_back(slot);
  b.sink_param_positions.push_back(0);
  b.exported = true;
  b.id = 4;
  m.functions.push_back(std::move(b));
  // Has to run after the function is in the module, or there would be no body to work on. It fills
  // in the forms that the detailed test looks for, such as SExt for the cast from I32 to I64.
  choose_forms(m);
  return m;
}

// A detailed dump is the module again: read back, it dumps the same in both
// forms and still verifies.
TEST(DumpReader, DetailedDumpIsTheModule) {
  const Module m = sample_module();
  const std::string detailed = dump_module(m, DumpDetail::Detailed);
  auto back = read_module(detailed);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(dump_module(*back, DumpDetail::Detailed), detailed);
  EXPECT_EQ(dump_module(*back), dump_module(m));
  EXPECT_TRUE(verify_module(*back).ok());
  // The text comparisons would not notice a field that the dump itself leaves out, so some fields
  // are also read straight from the parsed module.
  const Body& b = back->functions.at(0);
  EXPECT_EQ(b.blocks.at(1).label, "done_1");
  EXPECT_EQ(b.blocks.at(1).preds, std::vector<BlockId>{BlockId{0}});
  EXPECT_EQ(b.next_local, 4u);
  // The forms chosen for printing come back too.
  EXPECT_EQ(b.blocks.at(0).insts.at(3).as<Inst::Cast>().op, CastOp::SExt);
  EXPECT_EQ(b.blocks.at(0).insts.at(4).as<Inst::Drop>().release,
            (Release{RuntimeFn::CFree, true, std::nullopt, false}));
  EXPECT_EQ(b.next_block, 2u);
  EXPECT_EQ(back->globals.at(0).linkage, GlobalLinkage::Exported);
  EXPECT_EQ(back->structs.find("P")->size(), 2u);
}

// A plain dump keeps its own text; what it leaves out comes back unfilled.
TEST(DumpReader, PlainDumpReadsBack) {
  const std::string plain = dump_module(sample_module());
  auto back = read_module(plain);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(dump_module(*back), plain);
  const Body& b = back->functions.at(0);
  // The text uses local ids up to 3, so there must be four slots. Local 1 was Ptr(Ptr(I8)) in the
  // sample, but the plain form carries no types for locals, so it comes back as Void, and the
  // label entry is replaced by one made from the block number.
  ASSERT_EQ(b.locals.size(), 4u);
  EXPECT_EQ(b.locals[1].ty, IrType::void_());
  EXPECT_EQ(b.blocks.at(0).label, "bb_0");
}

}  // namespace
}  // namespace vevez::ir
