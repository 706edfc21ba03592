/*
 * Checks which unused parameters and locals are reported, and in what order. Each test fills a
 * CheckContext as if a function body had just been checked, runs check_unused_names() and reads
 * the warnings back from the same context.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "semantic/check_internal.h"

namespace vevez {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One span shared by the parameters, so their warnings end in @10-50 while locals show their own
// positions.
const Span kBody{10, 50};

std::vector<ParamSpan> params(std::initializer_list<const char*> names) {
  std::vector<ParamSpan> out;
  for (const char* n : names) out.push_back(ParamSpan{n, kBody});
  return out;
}

// Flattens each warning to code, name and span, such as "W0201 tmp @20-25", so one comparison
// covers content and order.
std::vector<std::string> warnings(const CheckContext& ctx) {
  std::vector<std::string> out;
  for (const CheckWarning& w : ctx.warnings) {
    out.push_back(std::string(w.code()) + " " + w.name + " @" + std::to_string(w.span.start) + "-" +
                  std::to_string(w.span.end));
  }
  return out;
}

// Parameters come first in list order, then locals in order of declaration. Names that are used,
// start with an underscore or are self stay silent.
TEST(UnusedNames, ParametersThenLocals) {
  CheckContext ctx;
  ctx.used_names.insert("used");
  ctx.declared_locals.insert("tmp", Span{20, 25});
  ctx.declared_locals.insert("_scratch", Span{26, 30});
  ctx.declared_locals.insert("used", Span{31, 35});
  ctx.declared_locals.insert("x", Span{36, 40});  // shares a parameter's name: never reported
  ctx.declared_locals.insert("later", Span{41, 45});
  check_unused_names(ctx, params({"x", "_ignored", "used", "self", "y"}));
  EXPECT_THAT(warnings(ctx), ElementsAre("W0202 x @10-50", "W0202 y @10-50", "W0201 tmp @20-25", "W0201 later @41-45"));
  // Both sets are emptied by the call, so nothing carries over into the next function checked.
  EXPECT_TRUE(ctx.declared_locals.empty());
  EXPECT_TRUE(ctx.used_names.empty());
}

TEST(UnusedNames, AssemblyWordsCountAsUses) {
  struct Case {
    const char* text;
    bool n_used;
  } cases[] = {
      {"mov rax, n", true},
      {"mov rax, rn\nlea len(%rip), rdi", false},  // inside longer words
      {"mov rax, 1 // n stays in the comment", false},
      {"add n, 1 // n", true},
      {"mov rax, 1\r\nadd n, 2\r\n", true},  // CRLF lines
      {"\xC3\xA9n\xC3\xB1", true},           // non-ASCII letters separate words
      {"n_1 n1 _n", false},
      {"first\nlast n", true},  // a final line without a line feed
  };
  // A fresh context for each row keeps one row's warnings out of the next.
  for (const Case& c : cases) {
    CheckContext ctx;
    ctx.asm_body = c.text;
    check_unused_names(ctx, params({"n"}));
    EXPECT_EQ(ctx.warnings.empty(), c.n_used) << c.text;
  }
}

TEST(UnusedNames, AssemblyBodyAndUsedNamesTogether) {
  CheckContext ctx;
  ctx.asm_body = "// a is only mentioned here\nmov rax, b";
  check_unused_names(ctx, params({"a", "b"}));
  EXPECT_THAT(warnings(ctx), ElementsAre("W0202 a @10-50"));
}

TEST(UnusedNames, NothingDeclaredNothingReported) {
  CheckContext ctx;
  check_unused_names(ctx, {});
  EXPECT_THAT(ctx.warnings, IsEmpty());
}

}  // namespace
}  // namespace vevez
