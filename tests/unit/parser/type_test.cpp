/*
 * Parses short type snippets and compares the dumped tree, the error text or the source span.
 * Table tests use parse_type_dump, which returns either the tree or the described error as one
 * string, so both outcomes fit one table. Where leftover tokens or spans matter, a test keeps its
 * own Parser, calls parse_type and then inspects the result or asks at() what comes next.
 */
#include <gtest/gtest.h>

#include "tree_dump.h"

namespace vevez::test {
namespace {

struct Case {
  const char* src;
  const char* type;
};

TEST(Types, KeywordsNamesAndForms) {
  // Aliases dump under one canonical name, so `byte` gives `u8` and `short` gives `u16`.
  // Parentheses vanish around a plain name but stay around a function or array type that takes a
  // suffix, since they show what the suffix applies to.
  const Case cases[] = {
      {"int", "i32"},
      {"i32", "i32"},
      {"long", "i64"},
      {"str", "string"},
      {"double", "f64"},
      {"float", "f32"},
      {"byte", "u8"},
      {"short", "u16"},
      {"uint", "u32"},
      {"ulong", "u64"},
      {"usize", "usize"},
      {"void", "void"},
      {"auto", "auto"},
      {"any", "any"},
      {"string?", "string?"},
      {"int[][]", "i32[][]"},
      {"int?[]", "i32?[]"},
      {"map<string, int>", "map<string, i32>"},
      {"map<string, List<int> >", "map<string, List<i32>>"},
      {"ptr<u8>", "ptr<u8>"},
      {"Result<int, string>", "Result<i32, string>"},
      {"Foo", "Foo"},
      {"Foo<int, bool>", "Foo<i32, bool>"},
      {"Foo<>", "Foo<>"},
      {"Foo<int,>", "Foo<i32>"},
      // Only the exact words are special.
      {"Map", "Map"},
      {"Ptr<int>", "Ptr<i32>"},
      {"fun(int, string) : bool", "fun(i32, string) : bool"},
      {"fun() : void", "fun() : void"},
      {"fun(int,) : int", "fun(i32) : i32"},
      {"flux int", "flux i32"},
      {"flux int[]", "flux i32[]"},
      {"(fun(int) : int)[]", "(fun(i32) : i32)[]"},
      {"(int[])?", "(i32[])?"},
      {"((int))", "i32"},
      {"fun(fun(int) : int) : fun() : int", "fun(fun(i32) : i32) : fun() : i32"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_type_dump(c.src), c.type) << c.src;
}

TEST(Types, SuffixesStopWhereTheyMust) {
  // `int[]?` is `int[]` with the `?` left for the caller.
  Parser p = parser_for("int[]?");
  ParseResult<TypeExpr> t = p.parse_type();
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(dump(t.value()), "i32[]");
  EXPECT_TRUE(p.at(TokenKind::Question));
  // A `[` not directly followed by `]` ends the type.
  Parser q = parser_for("int[3]");
  ASSERT_TRUE(q.parse_type().ok());
  EXPECT_TRUE(q.at(TokenKind::LBracket));
}

TEST(Types, Failures) {
  // Error positions are offsets with an exclusive end. In `map<string, List<int>>` the closing
  // `>>` is a single Shr token at 20..22, which is why the accepted form in the table above is
  // written `> >`. `int[` succeeds because the `[` is left unread and parse_type_dump does not
  // report leftovers.
  const Case cases[] = {
      {"map<string>", "error: E0101 expected `,` found Gt @10..11"},
      {"map<string, List<int>>", "error: E0101 expected `>` found Shr @20..22"},
      {"map string", "error: E0101 expected `<` found KwString @4..10"},
      {"ptr<u8", "error: E0101 expected `>` found Eof @6..6"},
      {"fun(int) bool", "error: E0101 expected `:` found KwBool @9..13"},
      {"fun int", "error: E0101 expected `(` found KwInt @4..7"},
      {"(int", "error: E0101 expected `)` found Eof @4..4"},
      {"Foo<int", "error: E0101 expected `>` found Eof @7..7"},
      {"42", "error: E0103 invalid type @0..2"},
      {"if", "error: E0103 invalid type @0..2"},
      {"", "error: E0103 invalid type @0..0"},
      {"int[", "i32"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_type_dump(c.src), c.type) << c.src;
}

TEST(Types, Spans) {
  // A type reaches to the end of the token after it.
  Parser p = parser_for("int x");
  ParseResult<TypeExpr> t = p.parse_type();
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->span, (Span{0, 5}));
  // Parentheses keep the inner span; a suffix starts at the `(`.
  Parser q = parser_for("(int) x");
  ASSERT_EQ(q.parse_type()->span, (Span{1, 5}));
  Parser r = parser_for("(int)[] x");
  ParseResult<TypeExpr> arr = r.parse_type();
  EXPECT_EQ(arr->span, (Span{0, 9}));
  EXPECT_EQ(arr->inner().span, (Span{1, 5}));
}

}  // namespace
}  // namespace vevez::test
