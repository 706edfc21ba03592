// The walker through its public header, on parsed expressions.
#include "semantic/expr_names.h"

#include <gtest/gtest.h>

#include "lexer/lexer.h"
#include "parser/parser.h"

namespace vevez {
namespace {

using Names = std::vector<std::string>;

Names names_of(std::string_view src, Names names = {}) {
  Parser parser(lex(src).tokens);
  auto expr = parser.parse_expr();
  // EXPECT is used because ASSERT needs a function returning void. After a failed parse the guard
  // below avoids reading an absent expression, and the given names come back unchanged.
  EXPECT_TRUE(expr.ok()) << src;
  if (expr) collect_expr_names(*expr, names);
  return names;
}

// A callee that is a plain name is left out while its arguments are entered, so f(x, g(y)) gives x
// and y but neither f nor g.
TEST(ExprNames, EnteredKindsInOrderOfFirstOccurrence) {
  struct Case {
    const char* src;
    Names names;
  } cases[] = {
      {"-a + b * a", {"a", "b"}},
      {"f(x, g(y))", {"x", "y"}},
      {"make()(z)", {"z"}},
      {"p.q?.r", {"p"}},
      {"m[k]", {"m", "k"}},
      {"[a, [b, c]]", {"a", "b", "c"}},
      {"\"${x} and ${y + x}\"", {"x", "y"}},
      {"n as long", {"n"}},
  };
  for (const Case& c : cases) EXPECT_EQ(names_of(c.src), c.names) << c.src;
}

// The walk stops at the outer node: spawn f(a) gives nothing, although the call inside it would
// give a.
TEST(ExprNames, OtherKindsAreNotEntered) {
  for (const char* src : {"x = y", "{\"k\": v}", "P { a: b }", "fun(int i) : int { return w }", "await t", "spawn f(a)",
                          "r?", "v is int", "&x", "x++", "Color::Red", "1", "null"}) {
    EXPECT_EQ(names_of(src), Names{}) << src;
  }
}

TEST(ExprNames, AppendsAfterWhatTheListHolds) { EXPECT_EQ(names_of("b + c + a", {"a", "b"}), (Names{"a", "b", "c"})); }

}  // namespace
}  // namespace vevez
