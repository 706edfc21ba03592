#include <gtest/gtest.h>

#include "lexer/lexer.h"
#include "tree_dump.h"

namespace vevez::test {
namespace {

TEST(Cursor, AdvanceNeverPassesEof) {
  Parser p = parser_for("x");
  EXPECT_TRUE(p.advance().is(TokenKind::Ident));
  EXPECT_TRUE(p.at(TokenKind::Eof));
  const uint64_t at_eof = p.pos();
  EXPECT_TRUE(p.advance().is(TokenKind::Eof));
  EXPECT_EQ(p.pos(), at_eof);
  EXPECT_EQ(p.current_span(), (Span{1, 1}));
}

TEST(Cursor, ExpectAndEat) {
  Parser p = parser_for("x )");
  ParseResult<Span> e = p.expect(TokenKind::RParen, ")");
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().format_with_code(), "E0101: unexpected token Ident(\"x\"), expected )");
  EXPECT_EQ(e.error().span, (Span{0, 1}));
  EXPECT_EQ(p.pos(), 0u);  // nothing consumed
  EXPECT_FALSE(p.eat(TokenKind::ident("y")));
  EXPECT_TRUE(p.eat(TokenKind::ident("x")));
  ParseResult<Span> r = p.expect(TokenKind::RParen, ")");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), (Span{2, 3}));
  EXPECT_FALSE(p.expect_ident("nome").ok());
  EXPECT_EQ(p.expect_ident("nome").error().found.tag(), TokenKind::Eof);
}

TEST(Cursor, StringLiteralRefusesInterpolation) {
  Parser p = parser_for("\"a${b}\"");
  ParseResult<std::string> s = p.expect_string_literal("nome do teste");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(),
            "unexpected token StringInterpLit([Literal(\"a\"), ExprSrc(\"b\")]), expected nome do teste");
  Parser q = parser_for("\"plain\"");
  EXPECT_EQ(q.expect_string_literal("x").value(), "plain");
}

TEST(Program, EmptyAndBlankSources) {
  Program empty = parse_source("");
  EXPECT_TRUE(empty.items.empty());
  EXPECT_TRUE(empty.errors.empty());
  EXPECT_EQ(empty.span, (Span{0, 0}));

  Program blank = parse_source("\n\n  \n");
  EXPECT_TRUE(blank.items.empty());
  EXPECT_TRUE(blank.errors.empty());
  EXPECT_EQ(blank.span, (Span{0, 5}));

  // A parser built from a list without Eof gets one.
  Program none = Parser(std::vector<Token>{}).parse_program();
  EXPECT_TRUE(none.items.empty());
}

TEST(Program, ItemLoopRecoversAtTheRecoverySet) {
  // A line that cannot begin an item costs one error; the next line parses.
  Program p = parse_source("x = 1\nfun f() {}\n");
  EXPECT_EQ(describe(p.errors),
            "E0101 expected `item (fun, struct, enum, trait, impl, import, export, link)` found Ident(\"x\") @0..1");
  EXPECT_EQ(dump(p), "(fun f() : void {})");

  // Recovery stops at `fun` on the same line...
  Program q = parse_source("1 2 fun g() {}");
  EXPECT_EQ(q.errors.size(), 1u);
  EXPECT_EQ(dump(q), "(fun g() : void {})");
  // ...but not at `enum`: an error that leaves the cursor there skips the line.
  Program r = parse_source("fun f( enum E { A }\nenum F { B }");
  EXPECT_EQ(describe(r.errors), "E0103 invalid type @7..11");
  EXPECT_EQ(dump(r), "(enum F B)");

  // Every failed item records one error; the program keeps what parsed.
  Program s = parse_source("struct { }\nfun ok() {}\nimport\nlink \"m.o\"");
  EXPECT_EQ(describe(s.errors),
            "E0101 expected `nome do struct` found LBrace @7..8; "
            "E0101 expected `nome do módulo` found Newline @29..30");
  EXPECT_EQ(dump(s), "(fun ok() : void {})\n(link \"m.o\")");
}

TEST(Program, SpanRunsToEof) {
  Program p = parse_source("\nfun f() {}\n");
  EXPECT_EQ(p.span, (Span{0, 12}));
  ASSERT_EQ(p.items.size(), 1u);
  EXPECT_EQ(p.items[0].span, (Span{1, 12}));
}

}  // namespace
}  // namespace vevez::test
