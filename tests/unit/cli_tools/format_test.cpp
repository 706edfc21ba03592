/*
 * Checks the source formatter in three ways: exact layouts for small inputs, reindent alone on
 * text that does not parse, and properties that must hold for the `.vesk` files under the tests
 * directory. format_source lexes and parses first and returns the messages if that fails, while
 * reindent works on the bare text and counts braces line by line. The expected layouts therefore
 * follow from brace counts, not from the syntax tree.
 */
#include "cli/tools/format.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "support/file.h"

namespace vevez {
namespace {

// A failing case is reported by `name`, which states the rule it stands for.
struct LayoutCase {
  const char* name;
  std::string input;
  std::string expected;
};

// Each input parses; the expected text is what the layout rules give.
const LayoutCase kLayout[] = {
    {"tabs become four spaces per level, inner spacing stays", "fun main() {\n\t\tint x  =  1\n}\n",
     "fun main() {\n    int x  =  1\n}\n"},
    {"a line that closes and reopens sits one level out and keeps the depth",
     "fun f(bool b) {\nif (b) {\nprintln(\"a\")\n} else {\nprintln(\"b\")\n}\n}\n",
     "fun f(bool b) {\n    if (b) {\n        println(\"a\")\n    } else {\n        println(\"b\")\n    }\n}\n"},
    {"braces in a string do not count, also after an escaped quote",
     "fun f() {\nprintln(\"{\")\nprintln(\"\\\"{\")\nprintln(\"x\")\n}\n",
     "fun f() {\n    println(\"{\")\n    println(\"\\\"{\")\n    println(\"x\")\n}\n"},
    {"Windows line endings and blank-only lines", "fun f() {\r\n   \r\nprintln(\"x\")\r\n}\r\n",
     "fun f() {\n\n    println(\"x\")\n}\n"},
    {"no final line ending gets one", "fun f() {\n}", "fun f() {\n}\n"},
    {"three or more trailing empty lines shrink to one, inner blank lines stay", "fun f() {\n\n\n}\n\n\n\n\n",
     "fun f() {\n\n\n}\n\n"},
    {"an empty source is one line ending", "", "\n"},
    {"comments are re-indented, never changed",
     "fun f() {\n      // keep  this   text\n/* a\n   block */\nprintln(\"x\")   \n}\n",
     "fun f() {\n    // keep  this   text\n    /* a\n    block */\n    println(\"x\")\n}\n"},
    {"a comment that ends with an opening brace opens a level", "fun f() {\n// {\nprintln(\"x\")\n// }\n}\n",
     "fun f() {\n    // {\n        println(\"x\")\n        // }\n}\n"},
    {"nested structures",
     "struct P {\nint x\n}\nenum E {\nA,\nB\n}\nfun main() {\nP p = P { x: 1 }\nwhile (true) {\nbreak\n}\n}\n",
     "struct P {\n    int x\n}\nenum E {\n    A,\n    B\n}\nfun main() {\n    P p = P { x: 1 }\n    while (true) {\n   "
     "     break\n    }\n}\n"},
};

// A line that starts with a closing brace is placed one level out. In the `else` case the depth is
// 2, `} else {` is printed at 1, and the depth is 2 again after it. A line `// }` starts with
// slashes, so it is printed at the current depth and only the lines after it move out.
TEST(Format, LayoutRules) {
  for (const auto& c : kLayout) {
    auto out = format_source(c.input);
    ASSERT_TRUE(out) << c.name << ": " << (out ? "" : out.error()[0]);
    EXPECT_EQ(*out, c.expected) << c.name;
  }
}

// The re-indentation on its own, for inputs the parser would refuse: a brace
// in a character literal counts, and surplus closing braces restart from 0.
TEST(Format, ReindentEdgeCases) {
  // The quoted brace raises the depth from 1 to 2, so `x` gets eight spaces and the two closing
  // braces get four and none.
  EXPECT_EQ(reindent("fun f() {\nchar c = '{'\nx\n}\n}\n"), "fun f() {\n    char c = '{'\n        x\n    }\n}\n");
  // The depth stays at 0 instead of going negative; otherwise the body of `g` would lose its four
  // spaces.
  EXPECT_EQ(reindent("}\n}\n  fun g() {\ny\n}\n"), "}\n}\nfun g() {\n    y\n}\n");
  EXPECT_EQ(reindent("a\n\n\n"), "a\n\n");
  EXPECT_EQ(reindent("\n\n\n"), "\n\n");
  // Unicode white space is trimmed too (no-break space, ideographic space).
  EXPECT_EQ(reindent("\u00a0a\u3000\n"), "a\n");
  // A non-space character made of several bytes is kept whole at either end.
  EXPECT_EQ(reindent(" \u00e9t\u00e9 \n"), "\u00e9t\u00e9\n");
}

TEST(Format, FailuresCarryTheFrontEndsMessages) {
  auto lex_bad = format_source("fun main() {\n  println(\"open\n}\n");
  ASSERT_FALSE(lex_bad);
  ASSERT_FALSE(lex_bad.error().empty());
  EXPECT_TRUE(lex_bad.error()[0].starts_with("E0002: ")) << lex_bad.error()[0];

  // The surplus brace that reindent accepts is refused here, because format_source parses before
  // it changes the layout.
  auto parse_bad = format_source("fun main() {\n}\n}\n");
  ASSERT_FALSE(parse_bad);
  ASSERT_EQ(parse_bad.error().size(), 1u);
  EXPECT_TRUE(parse_bad.error()[0].starts_with("E0101: ")) << parse_bad.error()[0];
}

// ---- properties over every case source --------------------------------------

std::vector<TokenKind::Tag> significant_tags(std::string_view text) {
  std::vector<TokenKind::Tag> tags;
  for (const auto& t : lex(text).tokens) {
    if (t.kind.tag() != TokenKind::Newline) tags.push_back(t.kind.tag());
  }
  return tags;
}

// Blind to joined words: `int x` and `intx` come out equal. The comparison of token kinds beside
// it has to catch that.
std::string without_white_space(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f') out += c;
  }
  return out;
}

TEST(Format, IdempotentAndFaithfulOverTheCaseCorpus) {
  namespace fs = std::filesystem;
  int formatted = 0;
  // The macro must be a string literal, since it is joined to the path at compile time.
  for (const auto& entry : fs::recursive_directory_iterator(VEVEZ_SOURCE_DIR "/tests")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".vesk") continue;
    const std::string path = entry.path().string();
    auto text = file::read(path);
    ASSERT_TRUE(text) << path;
    auto once = format_source(*text);
    if (!once) continue;  // cases of lexical and parse errors
    ++formatted;
    auto twice = format_source(*once);
    // Formatted output must itself lex and parse, or a second run would fail.
    ASSERT_TRUE(twice) << path;
    EXPECT_EQ(*twice, *once) << "formatting is not idempotent on " << path;
    EXPECT_EQ(significant_tags(*once), significant_tags(*text)) << "tokens changed in " << path;
    // Only white space moves, so every comment survives character for character.
    EXPECT_EQ(without_white_space(*once), without_white_space(*text)) << "text changed in " << path;
  }
  // A floor on the count: without it the test would pass with nothing checked if format_source
  // refused every file.
  EXPECT_GT(formatted, 50);
}

}  // namespace
}  // namespace vevez
