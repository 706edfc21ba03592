// A named function used as a value is called through a pointer that lends
// every argument: one whose parameters take ownership or write the caller's
// variable is refused where it is named.

#include <gtest/gtest.h>

#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

TEST(LowerFnValueModes, ParametersThatTakeOrWriteAreRefusedAtTheName) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"fun take(sink string s) {\n    println(s)\n}\nfun main() {\n    auto g = take\n    g(\"a\")\n}\n",
       "functions with sink parameters used as values are not supported by the lowering yet"},
      {"fun add(inout int t) {\n    t = t + 1\n}\nfun main() {\n    auto g = add\n}\n",
       "functions with inout parameters used as values are not supported by the lowering yet"},
  };
  for (const Case& c : cases) {
    auto r = lower_source(c.source);
    ASSERT_FALSE(r.ok()) << c.source;
    EXPECT_EQ(r.error().message, c.message);
    std::string_view src(c.source);
    ASSERT_LE(r.error().span.start, src.size());
    EXPECT_TRUE(src.substr(r.error().span.start).starts_with("take") ||
                src.substr(r.error().span.start).starts_with("add"))
        << src.substr(r.error().span.start);
  }
  // A function whose parameters only borrow is a value like any other.
  EXPECT_TRUE(
      lower_source("fun show(string s) {\n    println(s)\n}\nfun main() {\n    auto g = show\n    g(\"a\")\n}\n").ok());
}

}  // namespace
}  // namespace vevez::ir::testing
