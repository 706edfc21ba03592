// A named function used as a value is called through a pointer that lends
// every argument: one whose parameters write the caller's variable is refused
// where it is named; one taking a sink parameter is reached through a lambda
// that takes the argument over and hands it on.

#include <gtest/gtest.h>

#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

TEST(LowerFnValueModes, ParametersThatWriteAreRefusedAtTheName) {
  const char* source = "fun add(inout int t) {\n    t = t + 1\n}\nfun main() {\n    auto g = add\n}\n";
  auto r = lower_source(source);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "functions with inout parameters used as values are not supported by the lowering yet");
  std::string_view src(source);
  ASSERT_LE(r.error().span.start, src.size());
  EXPECT_TRUE(src.substr(r.error().span.start).starts_with("add")) << src.substr(r.error().span.start);
  // Functions whose parameters borrow, or take their argument over, are values
  // like any other.
  for (const char* ok :
       {"fun show(string s) {\n    println(s)\n}\nfun main() {\n    auto g = show\n    g(\"a\")\n}\n",
        "fun take(sink string s) {\n    println(s)\n}\nfun main() {\n    auto g = take\n    g(\"a\")\n}\n"}) {
    auto lowered = lower_source(ok);
    EXPECT_TRUE(lowered.ok()) << ok << (lowered.ok() ? "" : lowered.error().message);
  }
}

}  // namespace
}  // namespace vevez::ir::testing
