// Scalar expressions: literals, every width's arithmetic, comparisons,
// short-circuit logic, unary operators, casts, steps and print formats.

#include <gtest/gtest.h>

#include <string>

#include "golden.h"
#include "ir/dump.h"
#include "ir/verify.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

// The dump of f's body after `fun f(<params>): <ret> { return <expr> }`.
std::string body_of(const std::string& params, const std::string& ret, const std::string& expr) {
  // Parameters take the first local ids and the first temporary the next one, so with `a` and `b`
  // declared the result of a single operator lands in LocalId(2).
  Module m = lower_ok("fun f(" + params + "): " + ret + " {\n    return " + expr + "\n}\n");
  auto v = verify_module(m);
  EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error());
  // Without an f the result is an empty string, which fails the callers' equality and find checks
  // instead of dereferencing null.
  const Body* b = m.find_function("f");
  return b ? dump_body(*b) : "";
}

// The dump names locals but not their types, so the expected text is the same for each row. The
// width is checked apart, on the type of the local that receives the product, which needs the
// module and not just its text.
TEST(LowerExpr, ArithmeticKeepsTheOperandWidth) {
  struct Case {
    const char* ty;
    const char* ir;
  };
  const Case cases[] = {{"i8", "I8"},     {"i16", "I16"},   {"int", "I32"},   {"long", "I64"},
                        {"i128", "I128"}, {"byte", "U8"},   {"short", "U16"}, {"uint", "U32"},
                        {"ulong", "U64"}, {"u128", "U128"}, {"float", "F32"}, {"double", "F64"}};
  for (const Case& c : cases) {
    std::string ty = c.ty;
    std::string dump = body_of(ty + " a, " + ty + " b", ty, "a * b");
    EXPECT_EQ(dump, std::string("fn f params=[LocalId(0), LocalId(1)]\n") +
                        "  BinOp { dest: Local(LocalId(2)), op: Mul, lhs: Use(Local(LocalId(0))), rhs: "
                        "Use(Local(LocalId(1))) }\n  -> Return(Some(Use(Local(LocalId(2)))))\n")
        << c.ty;
    Module m = lower_ok("fun f(" + ty + " a, " + ty + " b): " + ty + " {\n    return a * b\n}\n");
    EXPECT_EQ(ir::dump(m.find_function("f")->local(LocalId{2}).ty), c.ir);
  }
}

TEST(LowerExpr, OperatorsMapToTheirIrForms) {
  struct Case {
    const char* src;
    const char* op;
  };
  const Case cases[] = {{"a + b", "Add"},    {"a - b", "Sub"},  {"a * b", "Mul"},    {"a / b", "Div"},
                        {"a % b", "Rem"},    {"a ** b", "Pow"}, {"a & b", "BitAnd"}, {"a | b", "BitOr"},
                        {"a ^ b", "BitXor"}, {"a << b", "Shl"}, {"a >> b", "Shr"}};
  for (const Case& c : cases) {
    // The comma ends the operator's name in the dump, so a longer name that merely begins with the
    // expected one does not match.
    EXPECT_NE(body_of("int a, int b", "int", c.src).find(std::string("op: ") + c.op + ","), std::string::npos) << c.src;
  }
}

// The operands are long, so an I1 result cannot have been carried over from their width. The three
// locals are a, b and the result; the count is asserted before the third is read.
TEST(LowerExpr, ComparisonsGiveI1) {
  for (const char* op : {"==", "!=", "<", "<=", ">", ">="}) {
    Module m = lower_ok(std::string("fun f(long a, long b): bool {\n    return a ") + op + " b\n}\n");
    const Body& b = *m.find_function("f");
    ASSERT_EQ(b.locals.size(), 3u) << op;
    EXPECT_EQ(b.local(LocalId{2}).ty, IrType::i1()) << op;
  }
}

// A single instruction leaves room for the addition and nothing else: the I32 and I64 operands go
// into it unconverted, and the wider type shows up on the destination. The return is a terminator
// and is not counted.
TEST(LowerExpr, MixedWidthsPromoteWithoutCasts) {
  Module m = lower_ok("fun f(int a, long b): long {\n    return a + b\n}\n");
  const Body& b = *m.find_function("f");
  EXPECT_EQ(b.local(LocalId{2}).ty, IrType::i64());
  EXPECT_EQ(all_insts(b).size(), 1u);
}

TEST(LowerExpr, IntegerLiteralsTakeTheNarrowestOfI32AndI64) {
  EXPECT_NE(body_of("", "long", "2147483647").find("Const(Int(2147483647), I64)"), std::string::npos);
  // println imposes no type, so the literal's own size decides: 2147483647 is 2^31 - 1 and stays
  // I32, while one more no longer fits and becomes I64. In the long function above, the result
  // type decides instead.
  Module m = lower_ok("fun main() {\n    println(2147483647)\n    println(2147483648)\n}\n");
  std::string d = dump_module(m);
  EXPECT_NE(d.find("Const(Int(2147483647), I32)"), std::string::npos);
  EXPECT_NE(d.find("Const(Str(\"%lld\\n\"), Ptr(I8)), Const(Int(2147483648), I64)"), std::string::npos);
}

TEST(LowerExpr, AndEvaluatesItsRightSideOnlyWhenTheLeftHolds) {
  // A call as the right operand leaves a visible instruction in the dump, which shows the block it
  // is evaluated in.
  Module m = lower_ok("fun g(): bool {\n    return true\n}\nfun f(bool a): bool {\n    return a && g()\n}\n");
  const Body& b = *m.find_function("f");
  ASSERT_EQ(b.blocks.size(), 3u);
  // Labels do not appear in the dump, so they are checked here; each ends in the index of its
  // block.
  EXPECT_EQ(b.blocks[1].label, "and_rhs_1");
  EXPECT_EQ(b.blocks[2].label, "and_after_2");
  golden::expect("ir_lower/golden/expr/AndEvaluatesItsRightSideOnlyWhenTheLeftHolds.dump", dump_body(b));
}

TEST(LowerExpr, OrSkipsItsRightSideWhenTheLeftHolds) {
  Module m = lower_ok("fun f(bool a, bool b): bool {\n    return a || b\n}\n");
  const Body& b = *m.find_function("f");
  EXPECT_EQ(b.blocks[1].label, "or_rhs_1");
  EXPECT_EQ(b.blocks[2].label, "or_after_2");
  // A true left side jumps straight to block 2, past the right operand; a false one goes to block
  // 1, where the right operand is evaluated.
  const auto& br = b.blocks[0].terminator.as<Terminator::Branch>();
  EXPECT_EQ(br.then_bb, BlockId{2});
  EXPECT_EQ(br.else_bb, BlockId{1});
}

TEST(LowerExpr, UnaryOperators) {
  EXPECT_NE(body_of("long a", "long", "-a").find("UnaryOp { dest: Local(LocalId(1)), op: Neg"), std::string::npos);
  EXPECT_NE(body_of("int a", "int", "~a").find("op: BitNot"), std::string::npos);
  Module m = lower_ok("fun f(bool a): bool {\n    return !a\n}\n");
  EXPECT_EQ(m.find_function("f")->local(LocalId{1}).ty, IrType::i1());
}

TEST(LowerExpr, CastsEmitOneCastEvenToTheSameType) {
  EXPECT_NE(body_of("int a", "long", "a as long")
                .find("Cast { dest: Local(LocalId(1)), value: Use(Local(LocalId(0))), ty: I64 }"),
            std::string::npos);
  EXPECT_NE(body_of("double a", "int", "a as int").find("ty: I32 }"), std::string::npos);
  // No conversion is needed from int to int, yet the written cast still yields a Cast instruction.
  EXPECT_NE(body_of("int a", "int", "a as int").find("Cast {"), std::string::npos);
}

TEST(LowerExpr, ReturnAdaptsTheValueToTheResultType) {
  // An integer constant is retyped; a narrower value is converted.
  EXPECT_NE(body_of("", "long", "1").find("Return(Some(Const(Int(1), I64)))"), std::string::npos);
  EXPECT_NE(body_of("", "double", "1").find("Return(Some(Const(Float(1.0), F64)))"), std::string::npos);
  // A parameter's value is not known while lowering, so widening it takes a Cast into a new local,
  // where the constants above were rewritten in place.
  EXPECT_NE(
      body_of("int a", "long", "a").find("Cast { dest: Local(LocalId(1)), value: Use(Local(LocalId(0))), ty: I64 }"),
      std::string::npos);
}

TEST(LowerExpr, StepsStoreTheNewValueAndYieldTheOld) {
  Module m = lower_ok("fun main() {\n    long n = 1\n    long old = n++\n    n--\n}\n");
  golden::expect("ir_lower/golden/expr/StepsStoreTheNewValueAndYieldTheOld.dump", dump_body(*m.find_function("main")));
}

TEST(LowerExpr, CompoundAssignments) {
  struct Case {
    const char* src;
    const char* op;
  };
  for (Case c : {Case{"x += 2", "Add"}, Case{"x -= 2", "Sub"}, Case{"x *= 2", "Mul"}, Case{"x /= 2", "Div"},
                 Case{"x **= 2", "Pow"}}) {
    Module m = lower_ok(std::string("fun main() {\n    int x = 1\n    ") + c.src + "\n}\n");
    std::string d = dump_body(*m.find_function("main"));
    // LocalId(0) is the slot of x, LocalId(1) the value read from it and LocalId(2) the result.
    // Searching for both lines as one string also requires the Store to follow the BinOp directly.
    EXPECT_NE(d.find(std::string("BinOp { dest: Local(LocalId(2)), op: ") + c.op +
                     ", lhs: Use(Local(LocalId(1))), rhs: Const(Int(2), I32) }\n  Store { dest_ptr: Local(LocalId(0)), "
                     "value: Use(Local(LocalId(2))) }"),
              std::string::npos)
        << c.src << "\n"
        << d;
  }
}

// Each concatenation makes a new string, so the local receiving it must be marked DropKind::Free.
// `s += "b"` and `s + "c"` give one call each, hence two; the count also keeps the loop from
// passing without having checked a call.
TEST(LowerExpr, StringConcatenationOwnsItsResult) {
  Module m = lower_ok("fun main() {\n    string s = \"a\"\n    s += \"b\"\n    println(s + \"c\")\n}\n");
  const Body& b = *m.find_function("main");
  int concats = 0;
  for (const Inst* i : all_insts(b)) {
    const auto* c = i->get_if<Inst::Call>();
    if (!c || c->callee != "__vesk_str_concat") continue;
    ++concats;
    EXPECT_EQ(b.local(c->dest->local).drop_kind, DropKind::Free);
  }
  EXPECT_EQ(concats, 2);
  auto v = verify_module(m);
  EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error());
}

// printf is variadic, so C's default argument promotions apply: float is passed as double, and
// integers narrower than int as int. Those rows expect an explicit Cast, while int, long and
// double go through as they are. The char row expects %d without a Cast before the call.
TEST(LowerPrint, ConversionsByPromotedType) {
  struct Case {
    const char* decl;
    const char* format;
    bool cast;
  };
  const Case cases[] = {
      {"int v = 1", "%d", false},        {"long v = 1", "%lld", false},  {"i128 v = 1", "%s", false},
      {"uint v = 1", "%u", false},       {"ulong v = 1", "%llu", false}, {"double v = 1.5", "%g", false},
      {"float v = 1.5", "%g", true},     {"bool v = true", "%d", true},  {"byte v = 1", "%d", true},
      {"short v = 1", "%d", true},       {"i8 v = 1", "%d", true},       {"char v = 'x'", "%d", false},
      {"string v = \"s\"", "%s", false},
  };
  for (const Case& c : cases) {
    Module m = lower_ok(std::string("fun main() {\n    ") + c.decl + "\n    print(v)\n}\n");
    const Body& b = *m.find_function("main");
    auto insts = all_insts(b);
    const auto& call = insts.back()->as<Inst::Call>();
    EXPECT_EQ(call.callee, "printf");
    EXPECT_EQ(call.args[0], Operand::constant(Const::str(c.format), IrType::str())) << c.decl;
    // This looks at the instruction directly before printf, so false says that this one is not a
    // Cast, not that the body has none.
    EXPECT_EQ(insts[insts.size() - 2]->is<Inst::Cast>(), c.cast) << c.decl;
  }
}

TEST(LowerPrint, NewlineGoesAfterTheLastArgumentOnly) {
  Module m = lower_ok("fun main() {\n    println(1, 2, 3)\n    println()\n    print()\n}\n");
  auto insts = all_insts(*m.find_function("main"));
  // Each argument gets a printf of its own: three for println(1, 2, 3), one for the bare println()
  // and none for print(), which makes four.
  ASSERT_EQ(insts.size(), 4u);
  EXPECT_EQ(insts[0]->as<Inst::Call>().args[0].constant().value.text, "%d");
  EXPECT_EQ(insts[1]->as<Inst::Call>().args[0].constant().value.text, "%d");
  EXPECT_EQ(insts[2]->as<Inst::Call>().args[0].constant().value.text, "%d\n");
  EXPECT_EQ(insts[3]->as<Inst::Call>().args,
            (std::vector<Operand>{Operand::constant(Const::str("\n"), IrType::str())}));
}

TEST(LowerPrint, NullPrintsAsAString) {
  Module m = lower_ok("fun main() {\n    println(null)\n}\n");
  // args[0] is the format, so args[1] is the value: a constant holding the text null, not a null
  // pointer.
  EXPECT_EQ(all_insts(*m.find_function("main"))[0]->as<Inst::Call>().args[1],
            Operand::constant(Const::str("null"), IrType::str()));
}

}  // namespace
}  // namespace vevez::ir::testing

namespace vevez::ir::testing {
namespace {

TEST(LowerBuiltins, ScalarAndStringBuiltinsCallTheRuntime) {
  struct Case {
    const char* call;
    const char* dump;
  };
  // Each row gives the first call in the body. Integer literals arrive as I64 constants, as in
  // sleep_ms(5). to_str(true) puts its result in LocalId(1) because LocalId(0) already holds its
  // argument. For format, the first call turns 1 into a string, ahead of the formatting call
  // itself.
  const Case cases[] = {
      {"now_ms()", R"(Call { dest: Some(Local(LocalId(0))), callee: "__vesk_time_wall_ms", args: [], ret_ty: I64 })"},
      {"sleep_ms(5)", R"(Call { dest: None, callee: "__vesk_sleep_ms", args: [Const(Int(5), I64)], ret_ty: Void })"},
      {"rand_range(1, 6)",
       R"(Call { dest: Some(Local(LocalId(0))), callee: "__vesk_rand_range", args: [Const(Int(1), I64), Const(Int(6), I64)], ret_ty: I64 })"},
      {"arg(0)",
       R"(Call { dest: Some(Local(LocalId(0))), callee: "__vesk_arg_at", args: [Const(Int(0), I64)], ret_ty: Ptr(I8) })"},
      {"to_str(true)",
       R"(Call { dest: Some(Local(LocalId(1))), callee: "__vesk_b_to_s", args: [Use(Local(LocalId(0)))], ret_ty: Ptr(I8) })"},
      {"len(\"abc\")",
       R"(Call { dest: Some(Local(LocalId(0))), callee: "strlen", args: [Const(Str("abc"), Ptr(I8))], ret_ty: I64 })"},
      {"file_exists(\"f\")",
       R"(Call { dest: Some(Local(LocalId(0))), callee: "__vesk_file_exists", args: [Const(Str("f"), Ptr(I8))], ret_ty: I32 })"},
      {"format(\"{} {}\", 1, 2.5)",
       R"(Call { dest: Some(Local(LocalId(0))), callee: "__vesk_i_to_s", args: [Const(Int(1), I64)], ret_ty: Ptr(I8) })"},
  };
  for (const Case& c : cases) {
    Module m = lower_ok(std::string("fun main() {\n    ") + c.call + "\n}\n");
    const Inst* first_call = nullptr;
    for (const Inst* i : all_insts(*m.find_function("main"))) {
      if (!first_call && i->is<Inst::Call>()) first_call = i;
    }
    ASSERT_NE(first_call, nullptr) << c.call;
    EXPECT_EQ(ir::dump(*first_call), c.dump) << c.call;
    auto v = verify_module(m);
    EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error());
  }
}

TEST(LowerBuiltins, FormatPadsToFourStrings) {
  Module m = lower_ok("fun main() {\n    string s = format(\"{}\", 1)\n}\n");
  const Inst::Call* call = nullptr;
  for (const Inst* i : all_insts(*m.find_function("main"))) {
    if (const auto* c = i->get_if<Inst::Call>(); c && c->callee == "__vesk_format") call = c;
  }
  ASSERT_NE(call, nullptr);
  // The format string plus four value slots makes five arguments. One placeholder fills args[1],
  // and the last slot, args[4], must then be null.
  ASSERT_EQ(call->args.size(), 5u);
  EXPECT_EQ(call->args[4], Operand::constant(Const::null(), IrType::str()));
}

TEST(LowerBuiltins, PlatformIsTheModulesWord) {
  Module m = lower_ok("fun main() {\n    println(platform())\n}\n");
  // Instruction 0 is already the printf, so platform() leaves no call behind: its word is put in
  // as a constant.
  EXPECT_EQ(all_insts(*m.find_function("main"))[0]->as<Inst::Call>().args[1],
            Operand::constant(Const::str("desktop"), IrType::str()));
}

}  // namespace
}  // namespace vevez::ir::testing
