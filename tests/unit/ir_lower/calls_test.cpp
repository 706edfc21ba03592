// Direct calls: defaults, inout arguments, externs and results.

#include <gtest/gtest.h>

#include "ir/dump.h"
#include "ir/types.h"
#include "ir/verify.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

// Lowers small source programs to IR and inspects the calls they produce: argument operands,
// result type and destination, plus the parameter positions recorded on the callee's body. Each
// test gets a module from lower_ok and fetches bodies by name, and most use call_to to pick out
// one call. call_to returns the first match in all_insts order. Without a match it records a
// non-fatal failure and returns a static empty call, so the caller still has a valid reference. A
// found call lives in the body, so the module must outlive it.
const Inst::Call& call_to(const Body& b, const std::string& callee) {
  for (const Inst* i : all_insts(b)) {
    if (const auto* c = i->get_if<Inst::Call>(); c && c->callee == callee) return *c;
  }
  ADD_FAILURE() << "no call of " << callee;
  static const Inst::Call none{};
  return none;
}

TEST(LowerCalls, ArgumentsAreAdaptedToTheParameterTypes) {
  Module m = lower_ok("fun f(long a, double b) {\n}\nfun main() {\n    int i = 1\n    f(i, 2)\n}\n");
  const Inst::Call& c = call_to(*m.find_function("main"), "f");
  ASSERT_EQ(c.args.size(), 2u);
  // The variable i is an i32, so its widened value needs a local of its own; that local's type
  // shows the conversion happened before the call.
  EXPECT_EQ(m.find_function("main")->local(c.args[0].place().local).ty, IrType::i64());
  // The int literal 2 meets a double parameter and becomes an f64 constant directly, with no local
  // in between.
  EXPECT_EQ(c.args[1], Operand::constant(Const::float_(2), IrType::f64()));
  EXPECT_FALSE(c.dest.has_value());
  expect_verifies(m);
}

TEST(LowerCalls, MissingArgumentsTakeTheDeclaredDefaults) {
  Module m =
      lower_ok("fun f(int a, int b = 7, int c = 8) : int {\n    return a + b + c\n}\nfun main() {\n    f(1, 2)\n}\n");
  const Inst::Call& c = call_to(*m.find_function("main"), "f");
  // The 2 that is passed replaces b's default of 7, so only c falls back, to 8.
  EXPECT_EQ(c.args, (std::vector<Operand>{Operand::constant(Const::int_(1), IrType::i32()),
                                          Operand::constant(Const::int_(2), IrType::i32()),
                                          Operand::constant(Const::int_(8), IrType::i32())}));
  EXPECT_EQ(c.ret_ty, IrType::i32());
}

TEST(LowerCalls, InoutArgumentPassesTheVariablesSlot) {
  Module m = lower_ok(R"(fun bump(inout int n) {
    n += 1
}
fun twice(int k) {
    bump(k)
}
fun main() {
    int x = 1
    bump(x)
    println(x)
})");
  const Body& bump = *m.find_function("bump");
  EXPECT_EQ(bump.local(bump.params[0]).ty, IrType::ptr(IrType::i32()));
  EXPECT_EQ(bump.inout_param_positions, (std::vector<uint64_t>{0}));
  const Body& main = *m.find_function("main");
  // LocalId 0 is x itself. Had the call passed x's value, the operand would be another local,
  // filled by a load.
  EXPECT_EQ(call_to(main, "bump").args, (std::vector<Operand>{Operand::use(LocalId{0})}));
  // A parameter handed on as inout gets a slot of its own first.
  const Body& twice = *m.find_function("twice");
  // Local 0 is the parameter k and local 1 its slot k_ptr. The exact count guards the index below
  // and the LocalId{1} expected in the call.
  ASSERT_EQ(twice.locals.size(), 2u);
  EXPECT_EQ(twice.locals[1].name, "k_ptr");
  EXPECT_EQ(call_to(twice, "bump").args, (std::vector<Operand>{Operand::use(LocalId{1})}));
  expect_verifies(m);
}

// A method's call passes the receiver first, so its sink and inout positions
// count it: the call's argument at a listed position is the one given away.
TEST(LowerCalls, MethodParameterPositionsCountTheReceiver) {
  Module m = lower_ok(R"(struct W {
    string n

    fun take(int k, sink string s, inout int c) {
        c += k
        println(s)
    }
}
fun give(sink string s, inout int c) {
    c += 1
    println(s)
}
fun main() {
    W w = W { n: "w" }
    int c = 0
    w.take(1, "a" + "b", c)
    give("c" + "d", c)
})");
  const Body& take = *m.find_function("W__take");
  // With the receiver at 0, k is at 1, s at 2 and c at 3.
  EXPECT_EQ(take.sink_param_positions, (std::vector<uint64_t>{2}));
  EXPECT_EQ(take.inout_param_positions, (std::vector<uint64_t>{3}));
  const Body& main = *m.find_function("main");
  const Inst::Call& c = call_to(main, "W__take");
  ASSERT_EQ(c.args.size(), 4u);
  EXPECT_EQ(operand_type(main, c.args[2]), IrType::str());
  const Body& give = *m.find_function("give");
  // A free function has no receiver, so the same two kinds of parameter start at 0.
  EXPECT_EQ(give.sink_param_positions, (std::vector<uint64_t>{0}));
  EXPECT_EQ(give.inout_param_positions, (std::vector<uint64_t>{1}));
  expect_verifies(m);
}

TEST(LowerCalls, ExternsAreDeclaredAndTheirArgumentsAdapted) {
  Module m = lower_ok("extern fun labs(long n) : long\nfun main() {\n    println(labs(-3))\n}\n");
  ASSERT_EQ(m.externs.size(), 1u);
  EXPECT_EQ(m.externs[0].name, "labs");
  EXPECT_EQ(m.externs[0].params, (std::vector<IrType>{IrType::i64()}));
  const Inst::Call& c = call_to(*m.find_function("main"), "labs");
  EXPECT_EQ(c.ret_ty, IrType::i64());
  expect_verifies(m);
}

TEST(LowerCalls, RecursiveCallsSeeTheirOwnReturnType) {
  Module m =
      lower_ok("fun fact(long n): long {\n    if (n < 2) {\n        return 1\n    }\n    return n * fact(n - 1)\n}\n");
  // The call sits inside the body being lowered, so its type has to come from the declared
  // signature rather than from a finished body.
  EXPECT_EQ(call_to(*m.find_function("fact"), "fact").ret_ty, IrType::i64());
  expect_verifies(m);
}

TEST(LowerCalls, ReturnInAVoidFunctionCarriesNoValue) {
  Module m = lower_ok("fun g() {\n}\nfun f() {\n    return g()\n}\n");
  const Body& f = *m.find_function("f");
  // The body has no branches, so block 0 holds the return. Since g yields nothing, the terminator
  // must not refer to a result of that call.
  EXPECT_FALSE(f.blocks[0].terminator.as<Terminator::Return>().value.has_value());
  expect_verifies(m);
}

}  // namespace
}  // namespace vevez::ir::testing
