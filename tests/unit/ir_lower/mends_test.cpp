// Behaviour where the lowering deliberately goes beyond the plain scheme:
// block scopes, written parameters, string ordering, self-named initial
// values, try statements, input, implicit results and test-mode ids.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ir/dump.h"
#include "ir/verify.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

// The slot a Load reads from, for each Load in order.
std::vector<uint32_t> load_sources(const Body& b) {
  std::vector<uint32_t> out;
  for (const Inst* i : all_insts(b)) {
    // A local of the same name can exist more than once, so tests compare these slot indexes and
    // not names.
    if (const auto* l = i->get_if<Inst::Load>()) out.push_back(l->src_ptr.local.index);
  }
  return out;
}

// Finds the index of the local called `name`, where `nth` counts locals of that name from zero in
// declaration order. `nth` goes down only on a name match, because `&&` skips the decrement
// otherwise: with `nth` 1 the first `x_ptr` is passed over and the second returned. If there is
// none, the test fails and an invalid index comes back.
uint32_t slot_named(const Body& b, const std::string& name, int nth = 0) {
  for (const Local& l : b.locals) {
    if (l.name == name && nth-- == 0) return l.id.index;
  }
  ADD_FAILURE() << "no local " << name;
  return kInvalidIndex;
}

// Two variables with the same name must not share storage: if the inner `x` wrote 2 to the outer
// slot, the last print would show 2 instead of 1.
TEST(LowerMends, InnerBlockVariableHasItsOwnSlotAndTheOuterOneComesBack) {
  Module m = lower_ok(R"(fun main() {
    int x = 1
    if (true) {
        int x = 2
        println(x)
    }
    println(x)
})");
  const Body& b = *m.find_function("main");
  uint32_t outer = slot_named(b, "x_ptr", 0);
  uint32_t inner = slot_named(b, "x_ptr", 1);
  EXPECT_NE(outer, inner);
  // Blocks are listed by id: "if_after" (the second print) precedes "if_then".
  EXPECT_EQ(load_sources(b), (std::vector<uint32_t>{outer, inner}));
  expect_verifies(m);
}

TEST(LowerMends, LoopVariablesAreScopedToTheirLoop) {
  Module m = lower_ok(R"(fun main() {
    int i = 7
    for (int i in 0..2) {
        print(i)
    }
    println(i)
})");
  const Body& b = *m.find_function("main");
  uint32_t outer = slot_named(b, "i_ptr", 0);
  // The final print is the last load in block order. If the loop variable stayed visible after the
  // loop, that load would read the loop's slot and not the outer `i`, which still holds 7.
  std::vector<uint32_t> loads = load_sources(b);
  ASSERT_FALSE(loads.empty());
  EXPECT_EQ(loads.back(), outer);
  expect_verifies(m);
}

// A parameter is a plain value in the IR and can't be stored to. One that the body writes is
// therefore copied into a stack slot first, and each of the four ways to write it must trigger
// this.
TEST(LowerMends, WrittenParameterGetsAnEntrySlot) {
  for (const char* write : {"n = n - 1", "n += 1", "n++", "n--"}) {
    std::string src = std::string("fun f(int n): int {\n    ") + write + "\n    return n\n}\n";
    Module m = lower_ok(src);
    const Body& b = *m.find_function("f");
    ASSERT_EQ(b.params.size(), 1u);
    uint32_t slot = slot_named(b, "n_ptr");
    // The allocation must be the first instruction of the entry block and the store of the
    // incoming value the second, so that the slot is filled before anything reads or changes it.
    const Block& entry = b.blocks[0];
    ASSERT_GE(entry.insts.size(), 2u) << write;
    const auto* alloc = entry.insts[0].get_if<Inst::StackAlloc>();
    ASSERT_NE(alloc, nullptr) << write;
    EXPECT_EQ(alloc->dest.local.index, slot);
    const auto* init = entry.insts[1].get_if<Inst::Store>();
    ASSERT_NE(init, nullptr) << write;
    EXPECT_EQ(init->dest_ptr.local.index, slot);
    EXPECT_EQ(init->value, Operand::use(b.params[0]));
    // Every store goes through the slot, never through the parameter itself.
    for (const Inst* i : all_insts(b)) {
      if (const auto* s = i->get_if<Inst::Store>()) {
        EXPECT_EQ(s->dest_ptr.local.index, slot) << write;
      }
    }
    expect_verifies(m);
  }
}

TEST(LowerMends, ReadOnlyParameterStaysAValue) {
  Module m = lower_ok("fun f(int n): int {\n    return n + 1\n}\n");
  const Body& b = *m.find_function("f");
  // The two locals are the parameter and the result of the addition. A stack slot would be a
  // third.
  EXPECT_EQ(b.locals.size(), 2u);
  EXPECT_EQ(dump(b.blocks[0].insts[0]),
            "BinOp { dest: Local(LocalId(1)), op: Add, lhs: Use(Local(LocalId(0))), rhs: Const(Int(1), I32) }");
}

// Comparing two strings with the integer operators would order their addresses. The lowering calls
// `strcmp` and compares its result with zero under the same operator: for "a" < "b" the call gives
// a negative number, and negative `<` 0 is true.
TEST(LowerMends, StringOrderingComparesContents) {
  struct Case {
    const char* op;
    IrBinOp ir;
  };
  for (Case c : {Case{"<", IrBinOp::Lt}, Case{"<=", IrBinOp::Le}, Case{">", IrBinOp::Gt}, Case{">=", IrBinOp::Ge}}) {
    std::string src = std::string("fun f(string a, string b): bool {\n    return a ") + c.op + " b\n}\n";
    Module m = lower_ok(src);
    const Body& b = *m.find_function("f");
    auto insts = all_insts(b);
    ASSERT_EQ(insts.size(), 2u) << c.op;
    const auto* call = insts[0]->get_if<Inst::Call>();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->callee, "strcmp");
    EXPECT_EQ(call->ret_ty, IrType::i32());
    const auto* cmp = insts[1]->get_if<Inst::BinOp>();
    ASSERT_NE(cmp, nullptr);
    EXPECT_EQ(cmp->op, c.ir);
    // The left operand must be the result of that very call, which ties the two instructions
    // together.
    EXPECT_EQ(cmp->lhs, Operand::use(call->dest->local));
    EXPECT_EQ(cmp->rhs, Operand::constant(Const::int_(0), IrType::i32()));
    expect_verifies(m);
  }
}

TEST(LowerMends, StringEqualityUsesTheRuntime) {
  Module m = lower_ok("fun f(string a, string b): bool {\n    return a != b\n}\n");
  auto insts = all_insts(*m.find_function("f"));
  ASSERT_EQ(insts.size(), 2u);
  EXPECT_EQ(insts[0]->as<Inst::Call>().callee, "__vesk_str_eq");
  // Inequality is made from the equality call and an xor that follows it, so `!=` needs no runtime
  // function of its own. Only the operator is checked here, not its operands.
  EXPECT_EQ(insts[1]->as<Inst::BinOp>().op, IrBinOp::BitXor);
}

// The new `x` may become visible only after its initial value has been computed. Otherwise `x + 1`
// would read the new slot before anything was stored there, instead of giving 4.
TEST(LowerMends, TypedDeclarationReadsTheOuterVariableOfItsName) {
  Module m = lower_ok(R"(fun main() {
    int x = 3
    if (true) {
        int x = x + 1
        println(x)
    }
})");
  const Body& b = *m.find_function("main");
  uint32_t outer = slot_named(b, "x_ptr", 0);
  uint32_t inner = slot_named(b, "x_ptr", 1);
  // The initial value reads the outer slot; the print reads the new one.
  EXPECT_EQ(load_sources(b), (std::vector<uint32_t>{outer, inner}));
  expect_verifies(m);
}

// Nothing throws here, so the body and the finally block are lowered one after the other, and the
// 2 printed by the catch block must not show up.
TEST(LowerMends, TryRunsItsBodyThenItsFinallyBlock) {
  Module m = lower_ok(R"(fun main() {
    try {
        println(1)
    } catch (string e) {
        println(2)
    } finally {
        println(3)
    }
})");
  std::vector<int64_t> printed;
  for (const Inst* i : all_insts(*m.find_function("main"))) {
    // The prints are the only instructions `main` has, so each one is read as a call without
    // testing its kind. The printed number is the second argument.
    const auto& call = i->as<Inst::Call>();
    printed.push_back(static_cast<int64_t>(call.args[1].constant().value.int_value));
  }
  EXPECT_EQ(printed, (std::vector<int64_t>{1, 3}));
  expect_verifies(m);
}

TEST(LowerMends, InputReturnsAnOwnedHeapString) {
  Module m = lower_ok("fun main() {\n    string s = input()\n    println(s)\n}\n");
  const Body& b = *m.find_function("main");
  const Inst::Call* input = nullptr;
  for (const Inst* i : all_insts(b)) {
    if (const auto* c = i->get_if<Inst::Call>(); c && c->callee == "__vesk_input") input = c;
    // No array is allocated on the stack for the line that is read: a string kept in such a buffer
    // would end with the function, while this one belongs to the variable.
    EXPECT_FALSE(i->is<Inst::StackAlloc>() && i->as<Inst::StackAlloc>().ty.is(IrTypeKind::Array));
  }
  ASSERT_NE(input, nullptr);
  EXPECT_TRUE(input->args.empty());
  EXPECT_EQ(input->ret_ty, IrType::str());
  ASSERT_TRUE(input->dest.has_value());
  // The drop kind on the call's result is what marks the string as something this function has to
  // free.
  EXPECT_EQ(b.local(input->dest->local).drop_kind, DropKind::Free);
  expect_verifies(m);
}

// Only the path where `b` is false matters. It skips the print, reaches the end of the function
// and still has to return a value of the declared type.
TEST(LowerMends, FallingOffTheEndReturnsTheZeroOfTheResultType) {
  struct Case {
    const char* ty;
    // The whole operand is compared, type included, so a 32-bit zero wouldn't do for `long`. The
    // zero of a string is null, not an empty string.
    Operand zero;
  };
  const Case cases[] = {
      {"int", Operand::constant(Const::int_(0), IrType::i32())},
      {"long", Operand::constant(Const::int_(0), IrType::i64())},
      {"double", Operand::constant(Const::float_(0), IrType::f64())},
      {"bool", Operand::constant(Const::bool_(false), IrType::i1())},
      {"string", Operand::constant(Const::null(), IrType::str())},
  };
  for (const Case& c : cases) {
    std::string src = std::string("fun f(bool b): ") + c.ty + " {\n    if (b) {\n        print(1)\n    }\n}\n";
    Module m = lower_ok(src);
    const Body& b = *m.find_function("f");
    const Block* after = find_block(b, "if_after_1");
    ASSERT_NE(after, nullptr);
    const Terminator& last = after->terminator;
    ASSERT_TRUE(last.is<Terminator::Return>()) << c.ty;
    ASSERT_TRUE(last.as<Terminator::Return>().value.has_value()) << c.ty;
    EXPECT_EQ(*last.as<Terminator::Return>().value, c.zero) << c.ty;
    expect_verifies(m);
  }
}

TEST(LowerMends, MainWithoutResultTypeReturnsNothingInTheIr) {
  Module m = lower_ok("fun main() {\n}\n");
  const Body& b = *m.find_function("main");
  EXPECT_EQ(b.ret, IrType::void_());
  // The exact dump shows that the body has no instructions and that the return carries no value.
  EXPECT_EQ(dump_body(b), "fn main params=[]\n  -> Return(None)\n");
}

// Test mode adds functions the source doesn't contain, and each needs an id that no other body
// uses. The program mixes a global, a helper and two tests so that generated and written functions
// meet in one module.
TEST(LowerMends, EveryBodyOfATestModuleHasItsOwnId) {
  Module m = lower_ok(R"(int seed = 1 + 1
fun helper(): int {
    return 2
}
test "one" {
    assert_eq(helper(), 2)
}
test "two" {
    assert(seed == 2)
}
)",
                      true);
  std::set<uint32_t> ids;
  std::vector<std::string> names;
  for (const Body& b : m.functions) {
    // `insert` answers false in `second` when the id is already in the set. The functions of the
    // any-value record take part in this check too and are left out only of the name list.
    EXPECT_TRUE(ids.insert(b.id).second) << "duplicate id " << b.id << " of " << b.name;
    if (!is_any_record_fn(b)) names.push_back(b.name);
  }
  // Tests are named by their position in the source, counted from zero, and not by their titles.
  // The generated `main` and the function that initialises the globals come last.
  EXPECT_EQ(names,
            (std::vector<std::string>{"helper", "__vesk_test_0", "__vesk_test_1", "main", "__vesk_init_globals"}));
  EXPECT_EQ(m.init_fn, "__vesk_init_globals");
  const Body& main = *m.find_function("main");
  EXPECT_EQ(main.ret, IrType::i32());
  EXPECT_TRUE(main.exported);
  ASSERT_EQ(main.blocks.size(), 1u);
  // The title of a test is passed to a call just before the test itself runs, as instructions 0
  // and 1 show for "one". The report is at index 6, so it comes after both tests.
  EXPECT_EQ(main.blocks[0].insts.size(), 8u);
  EXPECT_EQ(main.blocks[0].insts[0].as<Inst::Call>().args[0], Operand::constant(Const::str("one"), IrType::str()));
  EXPECT_EQ(main.blocks[0].insts[1].as<Inst::Call>().callee, "__vesk_test_0");
  EXPECT_EQ(main.blocks[0].insts[6].as<Inst::Call>().callee, "__vesk_test_report");
  expect_verifies(m);
}

TEST(LowerMends, TestsAreLeftOutOftheOrdinaryBuild) {
  Module m = lower_ok("test \"one\" {\n    assert(true)\n}\n");
  // The any-value record's functions are not in this list, so empty means that neither the test
  // nor a `main` to run it was produced.
  EXPECT_TRUE(program_function_names(m).empty());
}

}  // namespace
}  // namespace vevez::ir::testing

namespace vevez::ir::testing {
namespace {

// Two functions called `main` would clash. The one that remains returns I32, which marks it as the
// test runner, since a written `main` without a result type returns void.
TEST(LowerMends, TestModeReplacesTheProgramsOwnMain) {
  Module m = lower_ok("fun main() {\n    println(1)\n}\ntest \"t\" {\n    assert(true)\n}\n", true);
  int mains = 0;
  for (const Body& b : m.functions) mains += b.name == "main";
  EXPECT_EQ(mains, 1);
  EXPECT_EQ(m.find_function("main")->ret, IrType::i32());
}

TEST(LowerMends, InstructionsCarryTheSpanOfTheirInnermostExpression) {
  const std::string src = "fun main() {\n    int x = 5\n    println(x + 1)\n}\n";
  Module m = lower_ok(src);
  const Body& b = *m.find_function("main");
  const Block& entry = b.blocks[0];
  for (uint32_t i = 0; i < entry.insts.size(); ++i) {
    std::optional<Span> span = b.span_of(entry.id, i);
    ASSERT_TRUE(span.has_value()) << i;
    // The span is a start and an end offset into the source, with the end excluded.
    std::string text = src.substr(span->start, span->end - span->start);
    // A node's span reaches to the end of the token after it; compare the start.
    std::string expected = text;
    // For these four kinds the expected text is the smallest expression or declaration that causes
    // the instruction. Other kinds keep `expected` equal to their own text, so for them the
    // comparisons below hold whatever the span is.
    if (entry.insts[i].is<Inst::BinOp>()) expected = "x + 1";
    if (entry.insts[i].is<Inst::Load>()) expected = "x";
    if (entry.insts[i].is<Inst::Call>()) expected = "println(x + 1)";
    if (entry.insts[i].is<Inst::StackAlloc>()) expected = "int x = 5";
    EXPECT_EQ(text.substr(0, expected.size()), expected) << ir::dump(entry.insts[i]);
    // Two extra characters allow for the token after the node: the load of `x` may cover `x +`,
    // which is 3 characters against 1 expected. A longer span would belong to an enclosing
    // expression.
    EXPECT_LE(text.size(), expected.size() + 2) << ir::dump(entry.insts[i]);
  }
}

}  // namespace
}  // namespace vevez::ir::testing

namespace vevez::ir::testing {
namespace {

// A global typed by one of the program's enums takes the enum's IR type (the
// variant index for an enum without payloads), never a struct of that name
// with no layout.
TEST(LowerMends, EnumTypedGlobalTakesTheEnumsType) {
  Module m = lower_ok(R"vesk(enum Color { Red, Green, Blue }
Color favourite = Color::Green
fun main() {
    println(1)
}
)vesk");
  expect_verifies(m);
  std::string types;
  // All globals are joined into one string, so the comparison also fails if the module has a
  // global besides `favourite`.
  for (const Global& g : m.globals) types += g.name + ": " + dump(g.ty) + "\n";
  EXPECT_EQ(types, "favourite: I32\n");
  EXPECT_EQ(m.structs.find("Color"), nullptr);
}

}  // namespace
}  // namespace vevez::ir::testing
