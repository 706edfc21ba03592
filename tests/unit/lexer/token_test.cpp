/*
 * Spans and token kinds are checked on their own, without running the lexer. Kinds with a payload
 * are made by factory functions and the others from a bare tag, and both are compared through
 * their debug text or with equality. The lexer tests state their expectations in that same debug
 * text, so a change of format here breaks them as well.
 */
#include "lexer/token.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vevez {
namespace {

// The result runs from the smaller start to the larger end, whichever argument comes first, and
// takes in any gap: {7, 7} and {2, 3} give {2, 7}.
TEST(Span, MergeCoversBoth) {
  EXPECT_EQ(Span::merge({3, 5}, {1, 4}), (Span{1, 5}));
  EXPECT_EQ(Span::merge({3, 5}, {3, 5}), (Span{3, 5}));
  EXPECT_EQ(Span::merge({7, 7}, {2, 3}), (Span{2, 7}));
}

TEST(TokenKind, DebugTextOfPayloads) {
  // Only the quote that would end the literal is escaped: the single one in a character, the
  // double one in a string. Control characters without a short escape, and combining marks, are
  // written as a hex code, while é is printed as it is.
  struct Case {
    TokenKind kind;
    const char* text;
  } cases[] = {
      {TokenKind::RParen, "RParen"},
      {TokenKind::KwFun, "KwFun"},
      {TokenKind::Eof, "Eof"},
      {TokenKind::ident("count"), "Ident(\"count\")"},
      {TokenKind::int_lit(42), "IntLit(42)"},
      {TokenKind::int_lit(-7), "IntLit(-7)"},
      {TokenKind::bool_lit(true), "BoolLit(true)"},
      {TokenKind::char_lit('\n'), "CharLit('\\n')"},
      {TokenKind::char_lit('\''), "CharLit('\\'')"},
      {TokenKind::char_lit('"'), "CharLit('\"')"},
      {TokenKind::char_lit(0), "CharLit('\\0')"},
      {TokenKind::char_lit(0x301), "CharLit('\\u{301}')"},  // combining mark
      {TokenKind::char_lit(0x7), "CharLit('\\u{7}')"},
      {TokenKind::char_lit(0xE9), "CharLit('\xC3\xA9')"},
      {TokenKind::string_lit("say \"hi\"\t'ok'"), "StringLit(\"say \\\"hi\\\"\\t'ok'\")"},
      {TokenKind::string_lit("a\\b\r"), "StringLit(\"a\\\\b\\r\")"},
      {TokenKind::string_interp_lit({{InterpPart::Literal, "a "}, {InterpPart::ExprSrc, "x"}}),
       "StringInterpLit([Literal(\"a \"), ExprSrc(\"x\")])"},
      {TokenKind::doc_comment("doc"), "DocComment(\"doc\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.kind.debug_text(), c.text);
}

TEST(TokenKind, FloatDebugTextIsShortestRoundTrip) {
  // The text has the fewest digits that read back as the same double, with ".0" added to whole
  // numbers. An exponent is used from 1e16 upwards and below 0.0001, so 1e15 is written out and
  // 0.00001 becomes 1e-5. The last row needs all its digits because 0.3 is a different double.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1.0"},
      {0.5, "0.5"},
      {2.0, "2.0"},
      {1e20, "1e20"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1e15, "1000000000000000.0"},
      {2.5e-7, "2.5e-7"},
      {0.0001, "0.0001"},
      {0.00001, "1e-5"},
      {0.0, "0.0"},
      {0.1, "0.1"},
      {3.25, "3.25"},
      {123.456, "123.456"},
      {-1.5, "-1.5"},
      {INFINITY, "inf"},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (const auto& c : cases) EXPECT_EQ(float_debug_text(c.value), c.text) << c.value;
  EXPECT_EQ(TokenKind::float_lit(1).debug_text(), "FloatLit(1.0)");
  EXPECT_EQ(TokenKind::float_lit(1e20).debug_text(), "FloatLit(1e20)");
}

TEST(TokenKind, EqualityComparesPayloads) {
  // The tag is compared as well as the text, so an identifier never equals a keyword kind.
  EXPECT_NE(TokenKind::ident("as"), TokenKind(TokenKind::KwAs));
  EXPECT_NE(TokenKind::ident("a"), TokenKind::ident("b"));
  EXPECT_EQ(TokenKind::ident("a"), TokenKind::ident("a"));
  EXPECT_NE(TokenKind::int_lit(1), TokenKind::int_lit(2));
  // Floats compare as numbers, so the two zeros are equal although their bits differ.
  EXPECT_EQ(TokenKind::float_lit(0.0), TokenKind::float_lit(-0.0));
  EXPECT_NE(TokenKind::bool_lit(true), TokenKind::bool_lit(false));
  EXPECT_EQ(TokenKind::string_interp_lit({{InterpPart::ExprSrc, "x"}}),
            TokenKind::string_interp_lit({{InterpPart::ExprSrc, "x"}}));
  // Parts with the same text still differ when one is source and the other literal text.
  EXPECT_NE(TokenKind::string_interp_lit({{InterpPart::ExprSrc, "x"}}),
            TokenKind::string_interp_lit({{InterpPart::Literal, "x"}}));
  EXPECT_EQ(TokenKind(TokenKind::Comma), TokenKind(TokenKind::Comma));
}

TEST(TokenKind, NamesFollowTheFixedOrder) {
  EXPECT_EQ(tag_name(TokenKind::IntLit), "IntLit");
  EXPECT_EQ(tag_name(TokenKind::KwI8), "KwI8");
  // These numbers pin the positions in the enum: a tag inserted or removed in the middle shifts
  // all later ones and fails here. Loops over a range of tags rely on that order.
  EXPECT_EQ(TokenKind::KwI8, 9);
  EXPECT_EQ(TokenKind::KwIf, 35);
  EXPECT_EQ(TokenKind::Plus, 85);
  EXPECT_EQ(TokenKind::PlusPlus, 106);
  EXPECT_EQ(TokenKind::LParen, 114);
  EXPECT_EQ(TokenKind::Newline, 135);
  EXPECT_EQ(tag_name(TokenKind::QuestionQuestion), "QuestionQuestion");
  EXPECT_EQ(tag_name(TokenKind::KwRustImport), "KwRustImport");
}

}  // namespace
}  // namespace vevez
