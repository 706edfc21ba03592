// Functions of the program named like C library functions get symbols of
// their own, while the lowering's own calls keep reaching the C library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ir/lower/fn_symbols.h"
#include "ir/verify.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

bool has(const std::vector<std::string>& v, const std::string& s) {
  for (const std::string& x : v) {
    if (x == s) return true;
  }
  return false;
}

TEST(LowerFnSymbols, ProgramFunctionsNamedLikeCFunctionsAreRenamed) {
  Module m = lower_ok(R"vesk(fun strlen(string s) : int {
    return 42
}
fun twice(int x) : int {
    return x * 2
}
fun main() {
    string w = "abc"
    println(strlen(w))
    println(w.len())
    auto f = strlen
    println(twice(1))
}
)vesk");
  EXPECT_TRUE(verify_module(m).ok());
  EXPECT_NE(m.find_function("vesk.strlen"), nullptr);
  EXPECT_EQ(m.find_function("strlen"), nullptr);
  EXPECT_NE(m.find_function("twice"), nullptr);  // other names are kept
  const Body* main_fn = m.find_function("main");
  ASSERT_NE(main_fn, nullptr);
  std::vector<std::string> calls = callees(*main_fn);
  EXPECT_TRUE(has(calls, "vesk.strlen"));
  EXPECT_TRUE(has(calls, "strlen"));  // the length of a string
  EXPECT_TRUE(has(calls, "twice"));
  // The function value's forwarding body calls the program's function.
  bool forwarded = false;
  for (const Body& b : m.functions) {
    if (b.name.starts_with("__lambda_")) forwarded = forwarded || has(callees(b), "vesk.strlen");
  }
  EXPECT_TRUE(forwarded);
}

// A C function handed a program function gets the renamed symbol's address.
TEST(LowerFnSymbols, PlainFunctionPointersUseTheRenamedSymbol) {
  Module m = lower_ok(R"vesk(extern fun on_done(fun() : int f) : int
fun rand() : int {
    return 4
}
fun main() {
    on_done(rand)
}
)vesk");
  const Body* main_fn = m.find_function("main");
  ASSERT_NE(main_fn, nullptr);
  bool passed = false;
  for (const Inst* i : all_insts(*main_fn)) {
    const auto* c = i->get_if<Inst::Call>();
    if (!c || c->callee != "on_done") continue;
    for (const Operand& a : c->args) {
      passed = passed ||
               (a.is_const() && a.constant().value.kind == ConstKind::FunPtr && a.constant().value.text == "vesk.rand");
    }
  }
  EXPECT_TRUE(passed);
}

TEST(LowerFnSymbols, ExternsAndOtherNamesKeepTheirSymbol) {
  Module m = lower_ok(R"vesk(extern fun strlen(string s) : ulong
fun main() {
    println(strlen("abcd"))
}
)vesk");
  const Body* main_fn = m.find_function("main");
  ASSERT_NE(main_fn, nullptr);
  EXPECT_TRUE(has(callees(*main_fn), "strlen"));
  EXPECT_FALSE(has(callees(*main_fn), "vesk.strlen"));
  EXPECT_TRUE(is_c_library_name("sqrt"));
  EXPECT_FALSE(is_c_library_name("main"));
  EXPECT_FALSE(is_c_library_name("strlen2"));
  EXPECT_TRUE(is_reserved_symbol("__vesk_input"));
  EXPECT_TRUE(is_reserved_symbol("strlen"));
  EXPECT_TRUE(is_reserved_symbol("Point__len")) << "a generated body's name";
  EXPECT_FALSE(is_reserved_symbol("_vesk_input"));
  EXPECT_EQ(source_fn_name(user_fn_symbol("open")), "open");
  EXPECT_EQ(source_fn_name("plain"), "plain");
}

}  // namespace
}  // namespace vevez::ir::testing
