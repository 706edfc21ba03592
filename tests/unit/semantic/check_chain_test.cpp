// Long chains are checked by a loop from the innermost link outwards: the
// types must still flow through every link, and the errors come in the order
// a recursion would find them, inner links (and chains nested in operands)
// first.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "parser/front_end.h"
#include "semantic/checker.h"

namespace vevez {
namespace {

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

CheckResult check_text(const std::string& source) {
  ParsedFile parsed = parse_text(source);
  EXPECT_TRUE(parsed.lex_errors.empty() && parsed.parse_errors.empty()) << source.substr(0, 200);
  return check_program(parsed.program, CheckOptions{});
}

TEST(CheckChains, EveryLinkOfALongSumIsReportedInnermostFirst) {
  constexpr int kLinks = 1500;
  CheckResult r = check_text("fun main() {\n    int x = 1" + repeat(" + true", kLinks) + "\n    println(x)\n}\n");
  ASSERT_EQ(r.errors.size(), size_t{kLinks});
  for (size_t i = 0; i < r.errors.size(); ++i) {
    EXPECT_EQ(r.errors[i].format_with_code(), "E0210: type mismatch: expected `int`, found `bool`");
    if (i > 0) {
      EXPECT_LT(r.errors[i - 1].span.end, r.errors[i].span.end) << i;
    }
  }
}

TEST(CheckChains, TypesFlowThroughEveryLinkOfAMethodChain) {
  const std::string program =
      "struct B {\n    int v\n    fun me() : B {\n        return self\n    }\n}\n"
      "fun main() {\n    B b = B { v: 1 }\n    int c = b" +
      repeat(".me()", 1000) + ".nope\n}\n";
  CheckResult r = check_text(program);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].format_with_code(), "E0214: no field `nope` on type `B`");
}

TEST(CheckChains, ChainsInsideOperandsKeepTheirPlaceInTheOrder) {
  const std::string expr = "1 + ta + (2 + tb + tc) + td";
  const std::string source_prefix =
      "fun main() {\n    bool ta = true\n    bool tb = true\n    bool tc = true\n    bool td = true\n    int x = ";
  CheckResult r = check_text(source_prefix + expr + "\n    println(x)\n}\n");
  const uint64_t at = source_prefix.size();
  auto end_of = [&](std::string_view piece) { return at + expr.find(piece) + piece.size(); };
  ASSERT_EQ(r.errors.size(), 4u);
  // `1 + ta`, then `2 + tb` and `2 + tb + tc` inside the parentheses, then
  // the outermost link: each ends after its own last operand, before the next.
  const std::string_view ends[] = {"ta", "tb", "tc", "td"};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_GE(r.errors[k].span.end, end_of(ends[k])) << k;
    if (k + 1 < 4) {
      EXPECT_LT(r.errors[k].span.end, end_of(ends[k + 1])) << k;
    }
  }
}

}  // namespace
}  // namespace vevez
