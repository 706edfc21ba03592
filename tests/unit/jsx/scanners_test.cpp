/*
 * Checks the scanners that move a MarkupCursor through source text: over blanks and comments,
 * names, string literals, bracketed groups and whole statements. Most tests are tables: a row's
 * text goes into a fresh cursor, one scanner runs, and both its result and what rest() shows
 * behind the cursor are compared, because the next scanner would start there. Failures carry a
 * message and a line number. The larger scanners must step over literals and markup as units, so
 * many rows hide a closing byte inside one.
 */
#include "jsx/scanners.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vevez::jsx {
namespace {

using Strings = std::vector<std::string>;

// What a scanner left: the text from the cursor on.
std::string rest(const MarkupCursor& c) { return std::string(c.text.substr(std::min(c.pos, c.text.size()))); }

TEST(SkipWsAndComments, StopsAtTheFirstSignificantByte) {
  struct Case {
    std::string text, rest;
  };
  // A row passes only if the cursor rests on the first byte that is neither blank nor comment.
  // Blanks and comments may alternate, so one pass over each is not enough, and a lone "/" must
  // stay unread.
  const Case cases[] = {
      {" \t\r\n\f x", "x"},
      {"// to the end", ""},  // no final line feed
      {"// c\n  // d\n x", "x"},
      {"/* a */ /* b\n */x", "x"},
      {"/* never closed", ""},
      {"/*/ still inside */y", "y"},  // the "/" right after "/*" closes nothing
      {"/ x", "/ x"},
      {"\v x", "\v x"},            // vertical tab is no blank here
      {"\xc2\xa0x", "\xc2\xa0x"},  // nor is a Unicode space
  };
  for (const Case& k : cases) {
    MarkupCursor c(k.text);
    skip_ws_and_comments(c);
    EXPECT_EQ(rest(c), k.rest) << k.text;
  }
}

TEST(ReadNames, IdentifiersAndTagNames) {
  struct Case {
    std::string text;
    std::optional<std::string> identifier, tag;
  };
  // In "ab.c-d" the identifier stops at the dot, leaving its cursor at 2, and the tag name stops
  // at the hyphen, leaving its cursor at 4. Each reader gets its own cursor for that reason.
  const Case cases[] = {
      {"_a1 x", "_a1", std::nullopt},  // a tag name may not start with "_"
      {"ab.c-d", "ab", "ab.c"},        // only a tag name holds ".", neither holds "-"
      {"Card_2>", "Card_2", "Card_2"},
      {"1a", std::nullopt, std::nullopt},
      {"\xc3\xa9t\xc3\xa9", std::nullopt, std::nullopt},  // letters outside ASCII are no identifier characters
      {"a\xc3\xa9", "a", "a"},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& k : cases) {
    MarkupCursor ident(k.text), tag(k.text);
    auto got_ident = read_identifier(ident);
    auto got_tag = read_tag_name(tag);
    EXPECT_EQ(got_ident ? std::optional<std::string>(*got_ident) : std::nullopt, k.identifier) << k.text;
    EXPECT_EQ(got_tag ? std::optional<std::string>(*got_tag) : std::nullopt, k.tag) << k.text;
    // On success the cursor moves by exactly the length of the name; on failure it stays at 0, so
    // a caller can try another reading from the same place.
    EXPECT_EQ(ident.pos, k.identifier ? k.identifier->size() : 0u) << k.text;
    EXPECT_EQ(tag.pos, k.tag ? k.tag->size() : 0u) << k.text;
  }
}

TEST(ReadString, RawTextBetweenTheQuotes) {
  struct Case {
    std::string text, value, rest;
  };
  // Escapes are kept as written: the backslash only stops the quote after it from ending the
  // literal. In the `${a` row the quote after `a` does end it, where skip_string would read on
  // inside the interpolation.
  const Case cases[] = {
      {R"("a\"b" x)", R"(a\"b)", " x"},     {R"('it\'s' x)", R"(it\'s)", " x"}, {R"("" x)", "", " x"},
      {R"("${a"} x)", "${a", "} x"},  // no interpolations here
      {"'caf\xc3\xa9'", "caf\xc3\xa9", ""},
  };
  for (const Case& k : cases) {
    MarkupCursor c(k.text);
    auto value = read_string(c);
    ASSERT_TRUE(value.ok()) << k.text;
    EXPECT_EQ(*value, k.value) << k.text;
    EXPECT_EQ(rest(c), k.rest) << k.text;
  }
}

TEST(SkipString, StepsOverInterpolationsWhole) {
  struct Case {
    std::string text, rest;
  };
  // In the first row the "}" inside the inner literal is not counted, the next one closes `{k:`,
  // and the one after that closes the interpolation. Only then can a double quote end the outer
  // literal.
  const Case cases[] = {
      {R"("a ${ {k: "}"} } b" tail)", " tail"},  // braces and a literal holding "}" inside
      {R"("${ 'x}' }" tail)", " tail"},          // a single-quoted literal inside
      {R"("${ "${ "in" }" }" tail)", " tail"},   // interpolations inside interpolations
      {R"("\${" tail)", " tail"},                // an escaped "$" opens nothing
      {R"('${' tail)", " tail"},                 // single quotes have no interpolations
      {R"("a\"b" tail)", " tail"},
  };
  for (const Case& k : cases) {
    MarkupCursor c(k.text);
    ASSERT_TRUE(skip_string(c).ok()) << k.text;
    EXPECT_EQ(rest(c), k.rest) << k.text;
  }
}

TEST(ReadAndSkipString, UnclosedLiteralsFailAtTheLastLine) {
  const std::string texts[] = {
      "\"abc\n\nd",
      "'abc\n\n",
      "\"a ${ x \n\n",       // the interpolation runs to the end
      "\"a ${ \"b\n\n",      // a literal inside it is never closed
      "\"a ${ 'b }\" \n\n",  // nor a single-quoted one
      "\"ends in a backslash\n\n\\",
  };
  for (const std::string& text : texts) {
    MarkupCursor c(text);
    auto skipped = skip_string(c);
    ASSERT_FALSE(skipped.ok()) << text;
    EXPECT_EQ(skipped.error(), (JsxParseError{"unterminated string", 3})) << text;
    EXPECT_EQ(c.pos, text.size());
    // read_string knows no interpolations, so texts with "${" in double quotes are left out: in
    // the fourth one it would succeed at the quote before `b`.
    if (text[0] == '\'' || text.find("${") == std::string::npos) {
      MarkupCursor r(text);
      auto read = read_string(r);
      ASSERT_FALSE(read.ok()) << text;
      EXPECT_EQ(read.error(), (JsxParseError{"unterminated string", 3})) << text;
    }
  }
}

TEST(SkipString, DeeplyNestedInterpolationsUseNoStack) {
  // One call frame for each level would be likely to exhaust the stack at 200000 levels, so
  // nesting has to be tracked in some other way. The unclosed text drives the same depth into the
  // error path.
  const size_t depth = 200000;
  std::string open, close;
  for (size_t i = 0; i < depth; ++i) open += "\"${", close += "}\"";
  const std::string closed_text = open + "x" + close + " tail", unclosed_text = open + "x";
  MarkupCursor closed(closed_text);
  ASSERT_TRUE(skip_string(closed).ok());
  EXPECT_EQ(rest(closed), " tail");
  MarkupCursor unclosed(unclosed_text);
  EXPECT_FALSE(skip_string(unclosed).ok());
}

TEST(OpensMarkup, ByThePreviousAndTheNextByte) {
  struct Case {
    char prev;
    std::optional<char> next;
    bool opens;
  };
  // A "<" after something that can end an operand, such as a letter, digit, closing bracket, quote
  // or underscore, is a comparison. Otherwise the next byte decides: a letter starts a tag and ">"
  // a fragment, while a blank, a digit, a slash or the end of the text opens nothing.
  const Case cases[] = {
      {'(', 'a', true},  {'=', '>', true},           {',', 'D', true},  {'{', 'd', true},  {'\n', 'p', true},
      {'a', 'b', false}, {'Z', 'b', false},          {'1', 'b', false}, {')', 'b', false}, {']', 'b', false},
      {'"', 'b', false}, {'\'', 'b', false},         {'_', 'b', false}, {'(', ' ', false}, {'(', '1', false},
      {'(', '/', false}, {'(', std::nullopt, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(opens_markup(k.prev, k.next), k.opens) << k.prev << " " << k.next.value_or('$');
  }
}

TEST(MarkupOpensHere, AlsoRightAfterTheWordReturn) {
  struct Case {
    std::string text;
    bool opens;
  };
  // The "<" is the last "<" of the text; prev is the byte before its blanks.
  const Case cases[] = {
      {"return <p", true},   {"return\n\t<p", true}, {"return<>", true},    {"{return <p", true},
      {"xreturn <p", false}, {"_return <p", false},  {"returns <p", false}, {"return < p", false},
      {"return <1", false},  {"return <", false},    {"n <p", false},
  };
  for (const Case& k : cases) {
    size_t lt = k.text.rfind('<');
    // For "return <p" this gives lt 7 and prev_at 5, the `n` of the keyword. By that byte alone
    // the "<" would be a comparison, so the function has to look back over the whole word, and
    // `xreturn` must not pass for it.
    size_t prev_at = k.text.find_last_not_of(" \t\n", lt - 1);
    EXPECT_EQ(markup_opens_here(k.text, lt, k.text[prev_at], prev_at), k.opens) << k.text;
  }
  // A "prev" that is no byte of the text (a literal, an element) is never a keyword.
  EXPECT_FALSE(markup_opens_here("return <p", 7, 'n', std::string_view::npos));
}

TEST(ReadBalanced, ReturnsTheGroupUpToItsClosingByte) {
  struct Case {
    std::string text;
    char open, close;
    std::string inside, rest;
  };
  // The opening byte is not part of the text: the cursor starts right behind it, at depth one. In
  // the first row "{" raises the depth to two, the first "}" lowers it to one and the second ends
  // the group. The result leaves out that closing byte, and the cursor stands after it.
  const Case cases[] = {
      {"a { b } c } rest", '{', '}', "a { b } c ", " rest"},
      {"x = \"}\" } rest", '{', '}', "x = \"}\" ", " rest"},
      {"x = '}' } rest", '{', '}', "x = '}' ", " rest"},
      {"// }\n } rest", '{', '}', "// }\n ", " rest"},
      {"/* } */ } rest", '{', '}', "/* } */ ", " rest"},
      {"x = (<p>}</p>) } rest", '{', '}', "x = (<p>}</p>) ", " rest"},
      {"int a, (b)) rest", '(', ')', "int a, (b)", " rest"},
      {"a < b } rest", '{', '}', "a < b ", " rest"},  // a comparison, not markup
      {"x = \"${ \"}\" }\" } rest", '{', '}', "x = \"${ \"}\" }\" ", " rest"},
  };
  for (const Case& k : cases) {
    MarkupCursor c(k.text);
    auto inside = read_balanced(c, k.open, k.close);
    ASSERT_TRUE(inside.ok()) << k.text << ": " << inside.error().display();
    EXPECT_EQ(*inside, k.inside) << k.text;
    EXPECT_EQ(rest(c), k.rest) << k.text;
  }
}

// Markup after a bare `return`, as components are written, is stepped over
// as markup: its apostrophes, "//" and "}" are text, not code.
TEST(ReadBalanced, MarkupAfterABareReturnIsSteppedOver) {
  // Read as code, the apostrophe in "Don't" would open a literal that swallows the rest, and the
  // "}" after `</a>` would end the group inside the element.
  const std::string body =
      "\n  return <div>\n    <p>Don't panic</p>\n    <a href=\"x\">see http://example.org/</a> }\n  </div>\n} rest";
  MarkupCursor c(body);
  auto inside = read_balanced(c, '{', '}');
  ASSERT_TRUE(inside.ok()) << inside.error().display();
  EXPECT_EQ(rest(c), " rest");
  EXPECT_TRUE(inside->ends_with("</div>\n"));
}

TEST(ReadBalanced, Failures) {
  struct Case {
    std::string text;
    char open, close;
    JsxParseError error;
  };
  // A missing closing byte is reported at the last line of the text. A literal or an element that
  // swallows the closing byte reports its own error instead, whereas an unclosed comment still
  // ends as a missing byte.
  const Case cases[] = {
      {"a { b }\n\n", '{', '}', {"missing `}`", 3}},
      {"a, b\n", '(', ')', {"missing `)`", 2}},
      {"x = 'open\n}", '{', '}', {"unterminated string", 2}},
      {"x = (<div>)\n}", '{', '}', {"<div> is never closed", 2}},
      {"/* } never closed\n", '{', '}', {"missing `}`", 2}},
  };
  for (const Case& k : cases) {
    MarkupCursor c(k.text);
    auto inside = read_balanced(c, k.open, k.close);
    ASSERT_FALSE(inside.ok()) << k.text;
    EXPECT_EQ(inside.error(), k.error) << k.text;
  }
}

TEST(NextStatement, CutsAtTopLevelLineFeedsAndSemicolons) {
  struct Case {
    std::string text, statement, rest;
  };
  // The separator is consumed but belongs to neither side, and blanks around a statement are
  // trimmed. Inside brackets, literals and markup a line feed or semicolon cuts nothing. An empty
  // statement comes from a blank line as well as from empty text, so a caller must look at the
  // cursor to know whether it is done.
  const Case cases[] = {
      {"a = 1\nb", "a = 1", "b"},
      {"  f(a,\n    b)  \nc", "f(a,\n    b)", "c"},
      {"a = 1; b = 2", "a = 1", " b = 2"},
      {"x = 1 // c; d\ny", "x = 1 // c; d", "y"},  // the comment stays, and ends at its line
      {"/* a\n b */", "/* a", " b */"},            // block comments mean nothing here
      {"\nb", "", "b"},
      {"", "", ""},
      {"if (a) {\n  b\n}\nnext", "if (a) {\n  b\n}", "next"},
      {"s = \"a;b\n\" + 'c\nd'\nz", "s = \"a;b\n\" + 'c\nd'", "z"},
      {"x = <div>\n  a; b\n</div>\nz", "x = <div>\n  a; b\n</div>", "z"},
      {"return <p>Don't</p>\nz", "return <p>Don't</p>", "z"},
      {"a }\nb", "a }", "b"},  // a negative depth ends statements as well
      {"a < b; c", "a < b", " c"},
      {"last one", "last one", ""},
  };
  for (const Case& k : cases) {
    MarkupCursor c(k.text);
    auto statement = next_statement(c);
    ASSERT_TRUE(statement.ok()) << k.text << ": " << statement.error().display();
    EXPECT_EQ(*statement, k.statement) << k.text;
    EXPECT_EQ(rest(c), k.rest) << k.text;
  }
}

TEST(NextStatement, Failures) {
  struct Case {
    std::string text;
    JsxParseError error;
  };
  // Errors from literals and markup are passed through. In the last row the apostrophe is text of
  // the element, so the unclosed tag is reported and not a string.
  const Case cases[] = {
      {"x = 'abc\n\n", {"unterminated string", 3}},
      {"x = (<p>\n</q>)", {"<p> closed by </q>", 2}},
      {"return <p>Don't\n", {"<p> is never closed", 2}},
  };
  for (const Case& k : cases) {
    MarkupCursor c(k.text);
    auto statement = next_statement(c);
    ASSERT_FALSE(statement.ok()) << k.text;
    EXPECT_EQ(statement.error(), k.error) << k.text;
  }
}

TEST(SplitTopLevelTyped, CountsAngleBracketsAndQuotes) {
  struct Case {
    std::string text;
    Strings pieces;
  };
  // Pieces keep their blanks. An empty piece in the middle stays, but a blank last one is dropped.
  // Splitting needs a depth of exactly zero: in "a > b, c" the ">" takes it to minus one, so the
  // comma no longer splits, unlike in next_statement, where a negative depth still cuts.
  const Case cases[] = {
      {"map<string, int> m, fun(int, int) : void f", {"map<string, int> m", " fun(int, int) : void f"}},
      {"a, 'b, c', \"d,\\\"e\"", {"a", " 'b, c'", " \"d,\\\"e\""}},
      {"a,", {"a"}},
      {"a,,b", {"a", "", "b"}},
      {"a, ", {"a"}},
      {"", {}},
      {"(x) => x, y", {"(x) => x, y"}},  // the ">" of "=>" lowers the depth
      {"a > b, c", {"a > b, c"}},
  };
  for (const Case& k : cases) EXPECT_EQ(split_top_level_typed(k.text, ','), k.pieces) << k.text;
}

TEST(MarkupCursor, LinesCountLineFeedsFromTheBaseLine) {
  MarkupCursor c("a\nb\r\nc\n", 10);
  EXPECT_EQ(c.line_of(0), 10u);
  EXPECT_EQ(c.line_of(2), 11u);
  EXPECT_EQ(c.line_of(6), 12u);
  EXPECT_EQ(c.line_of(1), 10u);  // asked again further back
  EXPECT_EQ(c.end_line(), 13u);
  EXPECT_EQ(c.line_of(1000), 13u);
  EXPECT_EQ((JsxParseError{"oops", 4}).display(), "line 4: oops");
}

}  // namespace
}  // namespace vevez::jsx
