/*
 * Checks how source text becomes Markdown: names and signatures as code spans, doc comments as
 * blocks, and whole pages from a parsed module. The rule behind the cases is that text taken from
 * a source must not end its span early or disturb the headings and tables of the page around it.
 */
#include "cli/tools/markdown.h"

#include <gtest/gtest.h>

#include "cli/tools/doc.h"
#include "lexer/lexer.h"
#include "parser/parser.h"

namespace vevez {
namespace {

TEST(Markdown, CodeSpansCannotBeEndedByTheirText) {
  EXPECT_EQ(markdown::code_span("add(int a) : int"), "`add(int a) : int`");
  EXPECT_EQ(markdown::code_span("a`b"), "``a`b``");
  // The longest run of backticks inside has two, so the fence takes three. The spaces keep the
  // text's own backticks apart from the fence.
  EXPECT_EQ(markdown::code_span("`x``"), "``` `x`` ```");
  // A bare `|` would end the table cell even inside a code span.
  EXPECT_EQ(markdown::cell_code_span("a|b"), "`a\\|b`");
  EXPECT_EQ(markdown::literal("lex_error#1*"), "lex\\_error\\#1\\*");
  EXPECT_EQ(markdown::literal("été"), "été");
}

struct BlockCase {
  const char* name;
  std::vector<std::string> lines;
  std::string expected;
};

const BlockCase kBlocks[] = {
    {"prose and its Markdown stay",
     {"Adds *two* numbers.", "- a list", "| a | b |"},
     "Adds *two* numbers.\n- a list\n| a | b |"},
    {"a heading line is escaped, up to three spaces in",
     {"# Title", "   ## Sub", "    # code"},
     "\\# Title\n   \\## Sub\n    # code"},
    {"an underline under text is escaped, one after a blank line is not",
     {"text", "---", "", "==="},
     "text\n\\---\n\n==="},
    {"a closed fence is kept, and a # inside it is code",
     {"```vesk", "# not escaped", "```", "after"},
     "```vesk\n# not escaped\n```\nafter"},
    {"an open fence is closed at the end", {"~~~~", "x"}, "~~~~\nx\n~~~~"},
    {"an unclosed HTML comment is escaped, a closed one kept", {"<!-- open"}, "\\<!-- open"},
    {"a comment closed on a later line is kept", {"<!-- a", "b -->", "# c"}, "<!-- a\nb -->\n\\# c"},
    {"an unclosed pre block is escaped", {"<pre>", "x"}, "\\<pre>\nx"},
    {"carriage returns of CRLF sources go", {"one\r", "two\r"}, "one\ntwo"},
};

TEST(Markdown, DocBlocksKeepThePageOutline) {
  // Lines are joined without a final newline. An open fence is closed with its own marker, four
  // tildes for four, or it would swallow the rest of the page.
  for (const auto& c : kBlocks) EXPECT_EQ(markdown::doc_block(c.lines), c.expected) << c.name;
}

// Lexer errors are dropped here; callers can only check those of the parser.
Program parse(std::string_view text) { return Parser(lex(text).tokens).parse_program(); }

TEST(Doc, PageOfAModule) {
  Program p = parse(
      "/// A `tick`|tock\nexport fun f(sink i32 a, i8 b, u16 c, usize d) : map<string, f32[]> {\n  return {}\n}\n"
      "export struct S {\n  ptr<void> raw\n}\n");
  ASSERT_TRUE(p.errors.empty());
  auto page = doc_page("m", p);
  ASSERT_TRUE(page);
  // Types appear under one spelling: `i32` becomes `int`, `u16` `short` and `f32` `float`, while
  // `i8` and `usize` stay.
  EXPECT_EQ(*page,
            "# m\n\n## `f(sink int a, i8 b, short c, usize d) : map<string, float[]>`\n\nA `tick`|tock\n\n"
            "## `struct S`\n\n| Campo | Tipo |\n|---|---|\n| `raw` | `ptr<void>` |\n\n");
  // An exported variable alone does not make a page.
  EXPECT_FALSE(doc_page("m", parse("fun g() {\n}\nexport int x = 1\n")));
}

TEST(Doc, ModuleNames) {
  EXPECT_EQ(doc_module_name("std/io.vesk"), "io");
  EXPECT_EQ(doc_module_name("a/b"), "b");
  // With no last component, or one that is not UTF-8 (the byte 0xff never occurs in it), the name
  // falls back to `module`.
  EXPECT_EQ(doc_module_name("dir/"), "module");
  EXPECT_EQ(doc_module_name("bad\xff.vesk"), "module");
}

}  // namespace
}  // namespace vevez
