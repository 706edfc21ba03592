// Deeply nested input must end in a reported error, never in a stack overflow
// (this suite runs under AddressSanitizer, which makes frames larger still).
#include <gtest/gtest.h>

#include "tree_dump.h"

namespace vevez::test {
namespace {

// Deep enough to overflow the stack without the bound.
constexpr int kDeep = 3000;
// Longer than a chain may be (256 levels of 8 links).
constexpr int kLongChain = 5000;

std::string repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Wraps `inner` in n copies of open ... close.
std::string nest(std::string_view open, std::string_view inner, std::string_view close, int n) {
  return repeat(open, n) + std::string(inner) + repeat(close, n);
}

bool mentions_nesting(const Program& p) {
  for (const ParseError& e : p.errors) {
    if (e.nesting_limit == 256 && e.message().find("at most 256 levels") != std::string::npos) return true;
  }
  return false;
}

TEST(Nesting, DeepInputIsReportedNotFatal) {
  const std::string cases[] = {
      "int x = " + nest("(", "1", ")", kDeep),
      "int x = " + repeat("- ", kDeep) + "1",
      "int x = " + repeat("!~", kDeep) + "1",
      "int x = " + nest("[", "1", "]", kDeep),
      "auto m = " + nest("{a: ", "1", "}", kDeep),
      "auto c = " + nest("f(", "1", ")", kDeep),
      "auto a = " + repeat("await ", kDeep) + "t",
      "auto p = " + repeat("& ", kDeep) + "x",
      "auto s = " + repeat("spawn ", kDeep) + "f()",
      "auto v = " + repeat("peek(", kDeep) + "x" + repeat(")", kDeep),
      "auto l = " + nest("fun () => ", "1", "", kDeep),
      "auto b = " + nest("fun () { return ", "1", " }", kDeep),
      "fun f() { a = " + repeat("a = ", kDeep) + "1 }",
      "fun f() { " + nest("if (a) { ", "x()", " }", kDeep) + " }",
      "fun f() { " + nest("while (a) { ", "x()", " }", kDeep) + " }",
      "fun f() { " + repeat("for (", kDeep) + " }",
      "fun f() { " + nest("match (x) { 1 => fun () { ", "x()", " } }", kDeep) + " }",
      nest("map<int, ", "int", " >", kDeep) + " m",
      nest("List<", "int", " >", kDeep) + " xs",
      nest("fun(", "int", ") : int", kDeep) + " f",
      "flux " + repeat("flux ", kDeep) + "int x",
      "fun f(" + nest("(", "int", ")", kDeep) + " x) {}",
      "auto i = " + nest("\"${", "1", "}\"", 600),
  };
  for (const std::string& src : cases) {
    Program p = parse_source(src);
    EXPECT_TRUE(mentions_nesting(p)) << src.substr(0, 60) << " -> " << describe(p.errors).substr(0, 200);
  }
}

TEST(Nesting, TooDeepTypeArgumentsFallBackToComparisons) {
  // Each speculative `<...>` fails at the bound and is dropped.
  Program p = parse_source("bool g = f" + repeat("<List", 300) + "(x)");
  EXPECT_TRUE(p.errors.empty()) << describe(p.errors).substr(0, 200);
  ASSERT_EQ(p.items.size(), 1u);
  EXPECT_EQ(p.items[0].as<GlobalDecl>().value->as<BinaryExpr>().op, BinOp::Lt);
}

TEST(Nesting, RealisticDepthsParse) {
  const std::string cases[] = {
      "int x = " + nest("(", "1", ")", 100),
      "auto m = " + nest("[", "1", "]", 60),
      "fun f() { " + nest("if (a) { ", "x()", " }", 40) + " }",
      nest("List<", "int", " >", 100) + " xs",
      "int x = " + nest("(", "1", repeat(" + 1", 10) + ")", 100),
      "int" + repeat("[]", 1000) + " x",
  };
  for (const std::string& src : cases) {
    Program p = parse_source(src);
    EXPECT_TRUE(p.errors.empty()) << src.substr(0, 60) << " -> " << describe(p.errors).substr(0, 200);
    EXPECT_EQ(p.items.size(), 1u);
  }
}

TEST(Nesting, LongChainsAreBoundedToo) {
  // A chain does not recurse in the parser, but the tree it builds is as deep
  // as it is long, and every walk over it (its destructor too) recurses.
  const std::string too_long[] = {
      "int x = 1" + repeat(" + 1", kLongChain),
      "int x = a" + repeat(".b", kLongChain),
      "int x = f" + repeat("()", kLongChain),
      "int x = y" + repeat(" as int", kLongChain),
      "bool x = y" + repeat(" is int", kLongChain),
      // Chains inside nesting count together with it.
      "int x = " + nest("(1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + ", "1", ")", 200),
      // A chain stands on its first operand, finished chains in it included.
      "int x = " + nest("(", "1", repeat(" + 1", 100) + ")", 60),
      "int x = " + nest("(", "a", repeat(".b", 100) + ")", 60),
      "auto x = " + nest("(", "\"${a" + repeat(" + a", 100) + "}\"", repeat(" + a", 100) + ")", 40),
      // Type suffixes wrap the type once each.
      "int" + repeat("[]", kLongChain) + " x",
      "fun f(" + nest("(", "int", repeat("[]", 100) + ")", 60) + " x) {}",
  };
  for (const std::string& src : too_long) {
    Program p = parse_source(src);
    EXPECT_TRUE(mentions_nesting(p)) << src.substr(0, 60);
  }
  // Long but sensible chains and statement lists are fine: lists stay flat.
  Program ok = parse_source("string s = \"a\"" + repeat(" + \"b\"", 1000) + "\nfun f() {\n" +
                            repeat("x = 1\n", kLongChain) + "}\n");
  EXPECT_TRUE(ok.errors.empty()) << describe(ok.errors).substr(0, 200);
  EXPECT_EQ(ok.items.size(), 2u);
}

}  // namespace
}  // namespace vevez::test
