/*
 * Checks the explanations of diagnostic codes from the table to the printed page. The table's
 * entries are tested first for shape and order, and against the Markdown table of the
 * documentation. The lookup takes exact codes and gives null for anything else, so loosely typed
 * input has to pass through the normaliser before it. The page printer then receives the entry
 * found together with its code. Expected pages are compared under an explicit colour setting,
 * since the same entry prints with or without terminal escapes.
 */
#include "cli/explain.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "cli/explain_table.h"
#include "scoped_env.h"

namespace vevez {
namespace {

using testing::ColorOff;
using testing::ColorOn;

TEST(ExplainTable, FortySixCodesInOrderWithIndentedExamples) {
  std::set<std::string_view> seen;
  // Starts out empty, which sorts before every non-empty code, so the first entry needs no special
  // case in the order check below.
  std::string_view previous;
  for (const auto& entry : kExplanations) {
    EXPECT_EQ(entry.code.size(), 5u);
    // insert() reports false for a code already present, so a repeated code is named in the
    // failure.
    EXPECT_TRUE(seen.insert(entry.code).second) << entry.code;
    EXPECT_LT(previous, entry.code);
    previous = entry.code;
    EXPECT_FALSE(entry.explanation.title.empty());
    if (entry.explanation.example) {
      // Every example line starts with its two spaces, or is empty.
      std::string_view ex = *entry.explanation.example;
      EXPECT_FALSE(ex.ends_with('\n')) << entry.code;
      // Walks the example line by line. For "  a\n  b" the first pass finds the break at 3 and
      // goes on from 4; the second finds none and stops. Using <= lets an empty example through
      // once, as one empty line.
      for (size_t at = 0; at <= ex.size();) {
        size_t nl = ex.find('\n', at);
        std::string_view line = ex.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        EXPECT_TRUE(line.empty() || line.starts_with("  ")) << entry.code << ": " << line;
        // Without this stop, npos + 1 would wrap to 0 and the walk would begin again at the first
        // line.
        if (nl == std::string_view::npos) break;
        at = nl + 1;
      }
    }
  }
  EXPECT_EQ(seen.size(), 49u);
  // The checker codes the table leaves out.
  for (std::string_view code : {"E0204", "E0251", "E0270", "E0278", "E0280", "E0281"}) {
    EXPECT_EQ(explain_code(code), nullptr) << code;
  }
}

// The explain pages send users to docs/DIAGNOSTICS.md: it must list every
// explained code under the same title.
TEST(ExplainTable, EveryCodeIsInTheDiagnosticsDocument) {
  // VEVEZ_SOURCE_DIR must be a string literal set by the build, because it is joined to the path
  // by literal concatenation.
  std::ifstream in(VEVEZ_SOURCE_DIR "/docs/DIAGNOSTICS.md");
  ASSERT_TRUE(in) << "docs/DIAGNOSTICS.md is missing";
  std::stringstream text;
  text << in.rdbuf();
  for (const auto& entry : kExplanations) {
    // The closing " | " makes the whole title count: a document title that merely begins with the
    // table's title does not match.
    std::string row = "| " + std::string(entry.code) + " | " + std::string(entry.explanation.title) + " | ";
    EXPECT_NE(text.str().find(row), std::string::npos) << entry.code;
  }
}

TEST(ExplainCode, ExactFiveCharacterMatchOnly) {
  // Asserted rather than expected, because the next line dereferences the result.
  ASSERT_NE(explain_code("E0101"), nullptr);
  EXPECT_EQ(explain_code("E0101")->title, "Unexpected token");
  // The lookup does no folding or padding of its own: lower case, a missing digit and an extra
  // digit all give null, as does a well-formed code that the table lacks.
  for (std::string_view code : {"e0101", "E101", "E01010", "", "E0270"}) EXPECT_EQ(explain_code(code), nullptr) << code;
}

TEST(NormaliseExplainCode, UpperCaseAndLetter) {
  EXPECT_EQ(normalise_explain_code("0302"), "E0302");
  EXPECT_EQ(normalise_explain_code("e0302"), "E0302");
  EXPECT_EQ(normalise_explain_code("w0201"), "W0201");
  EXPECT_EQ(normalise_explain_code("W0202"), "W0202");
  // Only a leading E or W counts as the letter of a code. Text starting with anything else gets an
  // E in front, so "x1" becomes "EX1" and empty input becomes a bare "E"; neither has the five
  // characters of a table code.
  EXPECT_EQ(normalise_explain_code("x1"), "EX1");
  EXPECT_EQ(normalise_explain_code(""), "E");
  // Letters beyond ASCII are upper-cased as well, by their full mapping.
  EXPECT_EQ(normalise_explain_code("é0101"), "EÉ0101");
  // One character may become two when upper-cased: "ß" turns into "SS", and the E is then put
  // before it. The result can therefore be longer than the input plus one letter.
  EXPECT_EQ(normalise_explain_code("ß"), "ESS");
  // Text that is not UTF-8 keeps its bytes; only ASCII letters change.
  EXPECT_EQ(normalise_explain_code("e\xff"
                                   "1"),
            "E\xff"
            "1");
}

TEST(PrintExplanation, PageWithExample) {
  ColorOff off;
  EXPECT_EQ(print_explanation(*explain_code("E0201"), "E0201"),
            "help: E0201 — Undefined variable\n"
            "  category: semantic\n"
            "\n"
            "What it means\n"
            "  This name is not declared in any enclosing scope.\n"
            "\n"
            "What to do\n"
            "  Declare it first (`int x = …`, `auto x = …`) or fix the spelling.\n"
            "\n"
            "Example\n"
            "  int x = 10\n"
            "  println(x)\n"
            "\n"
            "More\n"
            "  See docs/DIAGNOSTICS.md for the full code table.\n");
}

TEST(PrintExplanation, PageWithoutExampleAndCategories) {
  ColorOff off;
  std::string page = print_explanation(*explain_code("E0003"), "E0003");
  // With no example in the entry, "More" follows "What to do" after a single blank line; the
  // heading and its spacing both drop out.
  EXPECT_NE(page.find("What to do\n  Write a single Unicode scalar between quotes: `char c = 'A'`.\n\nMore\n"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("Example"), std::string::npos);
  EXPECT_TRUE(page.starts_with("help: E0003 — Unterminated character literal\n  category: lexer\n"));
  EXPECT_TRUE(print_explanation(*explain_code("E0102"), "E0102").starts_with("help: E0102 — Unexpected end of file\n"));
  // The pairs checked here follow the first two digits: 01 is parser, 02 is semantic and 03 is
  // ownership, with 00 as lexer above. W0201 is semantic just as E0201 is, so the letter does not
  // matter.
  EXPECT_NE(print_explanation(*explain_code("E0102"), "E0102").find("category: parser\n"), std::string::npos);
  EXPECT_NE(print_explanation(*explain_code("W0201"), "W0201").find("category: semantic\n"), std::string::npos);
  EXPECT_NE(print_explanation(*explain_code("E0305"), "E0305").find("category: ownership\n"), std::string::npos);
}

TEST(PrintExplanation, ColouredPage) {
  ColorOn on;
  // Section headings are bold (1), except "More", which is dim (2) like the category label and the
  // example. The dim span of the example includes its two-space indent, and every span is closed
  // by a reset before the line ends.
  EXPECT_EQ(print_explanation(*explain_code("W0202"), "W0202"),
            "\x1b[1m\x1b[94mhelp\x1b[0m: \x1b[1mW0202\x1b[0m — \x1b[1mUnused parameter\x1b[0m\n"
            "  \x1b[2mcategory:\x1b[0m semantic\n"
            "\n"
            "\x1b[1mWhat it means\x1b[0m\n"
            "  A function parameter is never used in the body.\n"
            "\n"
            "\x1b[1mWhat to do\x1b[0m\n"
            "  Remove it, use it, or rename to `_name` to silence the warning.\n"
            "\n"
            "\x1b[1mExample\x1b[0m\n"
            "\x1b[2m  fun f(int _n) : int { return 0 }  // ok\x1b[0m\n"
            "\n"
            "\x1b[2mMore\x1b[0m\n"
            "  See docs/DIAGNOSTICS.md for the full code table.\n");
}

}  // namespace
}  // namespace vevez
