// The parser reading from the lexer as it goes, with tokens released behind
// it, must build what it builds from a ready token list.
#include "parser/token_window.h"

#include <gtest/gtest.h>

#include <string>

#include "lexer/lexer.h"
#include "parser/front_end.h"
#include "parser/parser.h"
#include "tree_dump.h"

namespace vevez {
namespace {

struct Parsed {
  std::string tree;
  std::string errors;
  std::string lex_errors;
};

Parsed from_list(const std::string& src) {
  LexOutput lexed = lex(src);
  Program program = Parser(std::move(lexed.tokens)).parse_program();
  std::string lex_errors;
  for (const LexError& e : lexed.errors) lex_errors += e.format_with_code() + ";";
  return {test::dump(program), test::describe(program.errors), lex_errors};
}

Parsed streamed(const std::string& src) {
  ParsedFile parsed = parse_text(src);
  std::string lex_errors;
  for (const LexError& e : parsed.lex_errors) lex_errors += e.format_with_code() + ";";
  return {test::dump(parsed.program), test::describe(parsed.parse_errors), lex_errors};
}

void expect_same(const std::string& src) {
  const Parsed a = from_list(src);
  const Parsed b = streamed(src);
  EXPECT_EQ(a.tree, b.tree);
  EXPECT_EQ(a.errors, b.errors);
  EXPECT_EQ(a.lex_errors, b.lex_errors);
}

std::string repeated(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

TEST(TokenWindowTest, ReadsOnDemandStopsAtEofAndKeepsAddressesUntilReleased) {
  const std::string src = repeated("a + b\n", 5000);  // 20001 tokens, several chunks
  Lexer lexer(src);
  TokenWindow w(lexer);
  ASSERT_TRUE(w.has(0));
  const Token* first = &w[0];
  EXPECT_TRUE(w.has(12000));
  EXPECT_EQ(first, &w[0]);  // reading on moved nothing
  EXPECT_TRUE(w.has(20000));
  EXPECT_FALSE(w.has(20001));
  EXPECT_TRUE(w[20000].kind.is(TokenKind::Eof));
  EXPECT_EQ(w.read_all(), 20001u);
  w.release_before(12000);
  EXPECT_GT(w.first_kept(), 0u);
  EXPECT_LE(w.first_kept(), 12000u);
  EXPECT_EQ(w[12000].span, (Span{12000 / 4 * 6, 12000 / 4 * 6 + 1}));
  w.release_all();
  EXPECT_TRUE(w[20000].kind.is(TokenKind::Eof));  // the last chunk stays
}

TEST(TokenWindowTest, ListWithoutEofGetsOneAtTheEndOfItsLastToken) {
  std::vector<Token> tokens = lex("x y").tokens;
  tokens.pop_back();
  TokenWindow w(std::move(tokens));
  ASSERT_TRUE(w.has(2));
  EXPECT_TRUE(w[2].kind.is(TokenKind::Eof));
  EXPECT_EQ(w[2].span, (Span{3, 3}));
  EXPECT_FALSE(w.has(3));
  TokenWindow empty(std::vector<Token>{});
  ASSERT_TRUE(empty.has(0));
  EXPECT_EQ(empty[0].span, (Span{0, 0}));
}

// Each case is repeated past several chunks, so lookaheads, backtracking and
// error recovery all cross chunk edges and released chunks.
TEST(TokenWindowTest, StreamedParseMatchesTheListParse) {
  const char* const units[] = {
      // functions with generics, type arguments read and dropped, struct literals
      "struct P<T> {\n  T x\n}\nfun f<T>(T[] xs, int k) : T {\n  P<int> p = P<int> { x: 1 }\n"
      "  if (a < b && c > d) { return xs[0] }\n  g<int>(k)\n  return xs[k]\n}\n",
      // function-typed variables and module variables: long lookaheads
      "fun(int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, "
      "int, int, int, int, int, int, int, int, int, int, int, int) : int h = 0\n"
      "int[]? g = null\nfun m() {\n  for (int i = 0; i < 3; i++) { }\n  for (x in xs) { }\n}\n",
      // parse errors with recovery, and lexical errors
      "fun broken( {\n}\nstruct S { int }\nfun ok() { x = \"s ${y + 1} t\" }\n$ fun q() { 'ab' }\n",
  };
  for (const char* unit : units) {
    SCOPED_TRACE(unit);
    expect_same(unit);
    expect_same(repeated(unit, 700));
  }
}

TEST(TokenWindowTest, UnclosedOpenersFarApartStayCorrect) {
  // Matches decided by the table built over the whole file, after earlier
  // chunks were released.
  std::string src = repeated("fun a() { }\n", 3000) + "fun(" + repeated("int, ", 100) + "int) : int v = 1\n" +
                    repeated("fun b() { }\n", 3000) + "fun(int" + repeated(", int", 200) + "\n";
  expect_same(src);
}

}  // namespace
}  // namespace vevez
