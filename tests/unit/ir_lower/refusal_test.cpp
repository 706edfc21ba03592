// Constructs the lowering does not translate yet end with a located error,
// never a crash or a partial module.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ir/verify.h"
#include "lexer/lexer.h"
#include "lower_fixture.h"
#include "parser/parser.h"

namespace vevez::ir::testing {
namespace {

// `message` is matched as a substring of the error text, and `at` as a prefix of the source from
// the span's start, so it must be long enough to tell repeated words apart.
struct RefusalCase {
  const char* source;
  const char* message;
  const char* at;  // the text the error's span starts at
};

TEST(LowerRefusal, NamesTheConstructAndItsPlace) {
  // In the break case the inner `break` leaves only the while loop and is allowed. The text
  // "break\n    }" singles out the outer one, since the inner is followed by a brace indented
  // eight spaces.
  const RefusalCase cases[] = {
      {"fun main() {\n    auto b = Nope<int> { v: 1 }\n}\n", "literals of generic structs are not supported",
       "Nope<int>"},
      {"fun main() {\n    auto f = fun (a) => a\n}\n", "the type of the lambda parameter `a` cannot be inferred",
       "fun (a)"},
      {"fun main() {\n    println(Point { x: 1 })\n}\n", "literals of unknown structs are not supported", "Point {"},
      {"fun main() {\n    parallel for (int i in 0..3) {\n        return\n    }\n}\n",
       "`return` cannot leave the body of a `parallel for`", "return"},
      {"fun main() {\n    parallel for (int i in 0..3) {\n        while (true) {\n            break\n        }\n       "
       " break\n    }\n}\n",
       "`break` cannot leave the body of a `parallel for`", "break\n    }"},
      {"fun main() {\n    println(abs(-1))\n}\n", "calls of the builtin `abs` are not supported", "abs"},
  };
  for (const RefusalCase& c : cases) {
    auto r = lower_source(c.source);
    ASSERT_FALSE(r.ok()) << c.source;
    EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
    std::string_view src(c.source);
    // substr throws when the start lies past the end, so the range is asserted first. A start
    // equal to the size passes here but yields empty text, which then fails the prefix check.
    ASSERT_LE(r.error().span.start, src.size());
    EXPECT_TRUE(src.substr(r.error().span.start).starts_with(c.at))
        << c.source << " error at: " << src.substr(r.error().span.start);
  }
}

// Every sample program either lowers to a module that verifies or is refused.
TEST(LowerRefusal, SampleProgramsLowerOrAreRefused) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (const char* dir : {"/tests/cases/parse", "/examples"}) {
    for (const auto& e : fs::directory_iterator(std::string(VEVEZ_SOURCE_DIR) + dir)) {
      if (e.path().extension() == ".vesk") files.push_back(e.path());
    }
  }
  // Without this, a run that finds no samples would skip the loop and check nothing.
  ASSERT_FALSE(files.empty());
  int lowered = 0;
  for (const fs::path& p : files) {
    std::ifstream in(p);
    std::stringstream text;
    text << in.rdbuf();
    std::string source = text.str();
    LexOutput lexed = Lexer(source).tokenize();
    Program program = Parser(std::move(lexed.tokens)).parse_program();
    // Samples that fail to lex or parse are skipped, since lowering is only tried on well-formed
    // programs. Moving the tokens into the parser leaves lexed.errors readable.
    if (!lexed.errors.empty() || !program.errors.empty()) continue;
    // Each program is lowered in both modes, so one file can add two to `lowered`.
    for (bool test_mode : {false, true}) {
      LowerOptions options;
      options.module_name = p.stem().string();
      options.test_mode = test_mode;
      auto r = check_and_lower(program, options);
      if (r.ok()) {
        ++lowered;
        auto v = verify_module(r.value());
        EXPECT_TRUE(v.ok()) << p << ": " << (v.ok() ? "" : v.error());
      } else {
        EXPECT_FALSE(r.error().message.empty()) << p;
        // An end equal to the source size is accepted, so an error may reach the end of the file.
        EXPECT_LE(r.error().span.end, source.size()) << p;
      }
    }
  }
  // Refusal counts as a pass for a single sample, so this keeps a lowering that refuses everything
  // from passing.
  EXPECT_GT(lowered, 0);
}

}  // namespace
}  // namespace vevez::ir::testing
