// String interpolation and module variables.

#include <gtest/gtest.h>

#include "golden.h"
#include "ir/dump.h"
#include "ir/verify.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

// One runtime call formats the text into a heap buffer of its own size, from
// the escaped format and the promoted values: nothing is cut, whatever the
// length, and the text is the function's to release.
TEST(LowerInterp, FormatsIntoAnOwnedBufferOfItsSize) {
  // The source mixes a long, a bool, a bare percent sign and a nested string literal, so that one
  // format shows how each is written.
  Module m = lower_ok(R"(fun main() {
    long n = 5
    bool b = true
    println("n=${n} b=${b} 100% ${"s"}")
})");
  const Body& body = *m.find_function("main");
  std::vector<const Inst::Call*> formats;
  for (const Inst* i : all_insts(body)) {
    const auto* c = i->get_if<Inst::Call>();
    EXPECT_FALSE(c && c->callee == "snprintf");
    if (c && c->callee == "__vesk_interp") formats.push_back(c);
  }
  ASSERT_EQ(formats.size(), 1u);
  const Inst::Call& format = *formats[0];
  // The format and its three values. The long becomes %lld, the bool %d and the literal "s" stays
  // a value under %s, while the bare percent sign is doubled so that it prints as one.
  ASSERT_EQ(format.args.size(), 4u);
  EXPECT_EQ(format.args[0], Operand::constant(Const::str("n=%lld b=%d 100%% %s"), IrType::str()));
  EXPECT_EQ(format.ret_ty, IrType::str());
  ASSERT_TRUE(format.dest.has_value());
  // The drop kind belongs to the local that receives the text; that mark is what has the function
  // release it.
  EXPECT_EQ(body.local(format.dest->local).drop_kind, DropKind::Free);
  auto v = verify_module(m);
  EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error());
}

TEST(LowerInterp, EachInterpolationHasItsOwnBuffer) {
  Module m = lower_ok("fun main() {\n    int i = 1\n    println(\"${i}\")\n    println(\"${i}\")\n}\n");
  int buffers = 0;
  for (const Inst& i : m.find_function("main")->blocks[0].insts) {
    if (const auto* c = i.get_if<Inst::Call>(); c && c->callee == "__vesk_interp") ++buffers;
  }
  EXPECT_EQ(buffers, 2);
}

TEST(LowerInterp, AStoredInterpolationIsCopiedOutOfItsBuffer) {
  // The formatted text is released by the function that made it, so s needs a duplicate to keep
  // and release as its own.
  Module m = lower_ok("fun main() {\n    int i = 1\n    string s = \"${i}\"\n    println(s)\n}\n");
  EXPECT_NE(dump_module(m).find("callee: \"__vesk_str_dup\""), std::string::npos);
}

TEST(LowerGlobals, ConstantsAreTextAndTheRestIsComputedAtStart) {
  Module m = lower_ok(R"(int a = 3
long b = -7
double c = 1.5
bool d = true
char e = 'A'
int f = a + 1
string g = "x"
fun main() {
    println(f)
})");
  ASSERT_EQ(m.globals.size(), 7u);
  // Doubles are written as their bits: 1.5 is 0x3FF8000000000000. A bool becomes 0 or 1 and a char
  // its code, so 'A' is 65.
  const char* texts[] = {"3", "-7", "0x3FF8000000000000", "1", "65"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m.globals[i].init, texts[i]) << i;
  // f reads another global and g holds a string; both are left without a text and wait for the
  // init function, although "x" is a literal.
  EXPECT_FALSE(m.globals[5].init.has_value());
  EXPECT_FALSE(m.globals[6].init.has_value());
  EXPECT_EQ(m.init_fn, "__vesk_init_globals");
  golden::expect("ir_lower/golden/interp/ConstantsAreTextAndTheRestIsComputedAtStart.dump",
                 dump_body(*m.find_function("main")));
  auto v = verify_module(m);
  EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error());
}

TEST(LowerGlobals, FloatTextsAreDoubleBitPatternsEvenWhenNegatedOrWrittenAsIntegers) {
  Module m = lower_ok("double a = -1.5\ndouble b = 2\nfloat c = 0.1\ndouble d = -(-0.5)\nfun main() {\n}\n");
  ASSERT_EQ(m.globals.size(), 4u);
  // Negation folds into the constant: the sign bit turns 0x3FF8 into 0xBFF8 at the front of -1.5,
  // and the two minus signs of d cancel out to 0.5.
  EXPECT_EQ(m.globals[0].init, "0xBFF8000000000000");
  EXPECT_EQ(m.globals[1].init, "0x4000000000000000");
  EXPECT_EQ(m.globals[2].init, "0x3FB99999A0000000");  // 0.1 rounded to float
  EXPECT_EQ(m.globals[3].init, "0x3FE0000000000000");
}

TEST(LowerGlobals, InitialisersRunInDependencyOrder) {
  // b is written first but reads a, which needs the call to one(). In source order the
  // multiplication would use a before it was set, so the call has to come first in the dump.
  Module m = lower_ok("int b = a * 2\nint a = one()\nfun one(): int {\n    return 1\n}\n");
  std::string init = dump_body(*m.find_function("__vesk_init_globals"));
  size_t call = init.find("callee: \"one\"");
  size_t mul = init.find("op: Mul");
  ASSERT_NE(call, std::string::npos);
  ASSERT_NE(mul, std::string::npos);
  EXPECT_LT(call, mul);
}

TEST(LowerGlobals, GlobalAddressIsTakenOncePerFunctionEvenFromAnInnerBlock) {
  // g is written in the inner block and again after it. An address taken inside the if would be
  // undefined on the path that skips it, so a single take has to come before the branch.
  Module m = lower_ok("int g = 0\nfun main() {\n    if (true) {\n        g = 1\n    }\n    g = 2\n}\n");
  int takes = 0;
  // Taking the address is the one thing in this main that lowers to an Assign, so counting those
  // counts the takes.
  for (const Inst* i : all_insts(*m.find_function("main"))) takes += i->is<Inst::Assign>();
  EXPECT_EQ(takes, 1);
}

TEST(LowerGlobals, UntypedGlobalTakesTheTypeOfItsValue) {
  // 3000000000 is above 2147483647, the largest 32-bit value, so the literal and with it the
  // global become I64.
  Module m = lower_ok("auto big = 3000000000\nauto half = 0.5\nfun main() {\n}\n");
  ASSERT_EQ(m.globals.size(), 2u);
  EXPECT_EQ(m.globals[0].ty, IrType::i64());
  EXPECT_EQ(m.globals[1].ty, IrType::f64());
}

}  // namespace
}  // namespace vevez::ir::testing
