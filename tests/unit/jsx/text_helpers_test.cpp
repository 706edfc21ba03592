/*
 * Tables of source text and expected pieces drive the string helpers that cut JSX-like text at
 * separators, declarations, arrows and lambda heads. Where a helper can refuse its input, the row
 * holds the expected result as an optional, and the loop compares presence before it looks at any
 * content. The input is streamed into the table checks, so a failure names its row. The last two
 * tests check offsets and byte classes directly, without tables.
 */
#include "jsx/text_helpers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vevez::jsx {
namespace {

using Strings = std::vector<std::string>;

TEST(SplitTopLevel, SplitsOutsideQuotesAndBrackets) {
  // Pieces keep their blanks, so " f(b, c)" starts with a space. An empty piece between two
  // separators is kept, but a last piece that is empty or blank is dropped: "a,,b" gives three
  // pieces, "a," gives one and "" gives none.
  struct Case {
    std::string text;
    Strings pieces;
  };
  const Case cases[] = {
      {"a, f(b, c), 'x,y'", {"a", " f(b, c)", " 'x,y'"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a"}},
      {"", {}},
      {"  ", {}},
      {"f(a, b)", {"f(a, b)"}},
      {"'a, b', c", {"'a, b'", " c"}},
      {"a) , b", {"a) , b"}},  // the unmatched ")" leaves the depth at -1
      {"'it\\'s, ok', x", {"'it\\'s, ok'", " x"}},
      {"[1, 2], {a: 1, b: 2}, x", {"[1, 2]", " {a: 1, b: 2}", " x"}},
      {"map<a, b>", {"map<a", " b>"}},  // angle brackets are not counted here
      {"a,\xe2\x80\x83", {"a"}},        // a last piece of Unicode blanks is dropped
  };
  for (const Case& k : cases) EXPECT_EQ(split_top_level(k.text, ','), k.pieces) << k.text;
}

TEST(SplitDecl, TypedDeclarations) {
  // The divider is a lone "=" outside brackets and quotes, so "==", "+=", "!=" and "<=" do not
  // count, and "bool ok = a == b" is cut at its first "=". The name is the word just before it and
  // the type is what precedes the name. An empty value is accepted ("int x ="), a missing "=" is
  // not ("Int x").
  struct Case {
    std::string text;
    std::optional<DeclParts> parts;
  };
  const Case cases[] = {
      {"int count = 0", DeclParts{"int", "count", "0"}},
      {"int[] xs = []", DeclParts{"int[]", "xs", "[]"}},
      {"map<string, int> m = {}", DeclParts{"map<string, int>", "m", "{}"}},
      {"Point p = Point { }", DeclParts{"Point", "p", "Point { }"}},
      {"string s = 'a=b'", DeclParts{"string", "s", "'a=b'"}},
      {"bool ok = a == b", DeclParts{"bool", "ok", "a == b"}},
      {"int x =", DeclParts{"int", "x", ""}},
      {"fun(int) : void f = g", DeclParts{"fun(int) : void", "f", "g"}},
      {"string? name = none", DeclParts{"string?", "name", "none"}},
      {"x = 1", std::nullopt},
      {"a == b", std::nullopt},
      {"n += 1", std::nullopt},
      {"n != 1", std::nullopt},
      {"a <= b", std::nullopt},
      {"const x = 1", std::nullopt},
      {"int 2x = 1", std::nullopt},
      {"Int x", std::nullopt},
      {"f(a = 1)", std::nullopt},  // the "=" is inside brackets
      {"string s", std::nullopt},
      {"integer x = 1", std::nullopt},  // "int" is only a prefix of the first word
      {"(x) => x = 1", std::nullopt},
  };
  for (const Case& k : cases) EXPECT_EQ(split_decl(k.text), k.parts) << k.text;
}

TEST(SplitArrow, ParametersAndBody) {
  // An absent `params` means the text must be refused, and `body` is then not looked at.
  // Parameters come back trimmed and a trailing comma adds none, while the body is the raw text
  // after "=>", leading blank included.
  struct Case {
    std::string text;
    std::optional<Strings> params;
    std::string body;
  };
  const Case cases[] = {
      {"(a, b) => a + b", Strings{"a", "b"}, " a + b"},
      {"x=>x*2", Strings{"x"}, "x*2"},
      {"() => go()", Strings{}, " go()"},
      {" (a)=>a", Strings{"a"}, "a"},
      {"x => ", Strings{"x"}, " "},
      {"(int a, ) => a", Strings{"int a"}, " a"},
      {"x", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"(a, (b)) => 1", std::nullopt, ""},
      {"f(x)", std::nullopt, ""},
      {"(a) + 1", std::nullopt, ""},
      {"a.b => 1", std::nullopt, ""},
  };
  for (const Case& k : cases) {
    auto arrow = split_arrow(k.text);
    // The assertion leaves the test on a mismatch, so the dereference of `k.params` below is
    // reached only when both sides hold a value.
    ASSERT_EQ(arrow.has_value(), k.params.has_value()) << k.text;
    if (!arrow) continue;
    EXPECT_EQ(arrow->params, *k.params) << k.text;
    EXPECT_EQ(arrow->body, k.body) << k.text;
  }
}

TEST(ArrowToFun, FunctionLiterals) {
  // Types are matched to parameters by position, and a parameter without one becomes `auto`: with
  // {"int"}, "(a, b, c)" gives "int a, auto b, auto c". When `ok` is false, `result` holds the
  // expected error message instead of the function text.
  struct Case {
    std::string text;
    Strings types;
    std::string result;
    bool ok = true;
  };
  const Case cases[] = {
      {"(e) => save(e)", {"int"}, "fun(int e) : void { save(e) }"},
      {"() => { a(); b() }", {}, "fun() : void { a(); b() }"},
      {"(a, b) => go()", {}, "fun(auto a, auto b) : void { go() }"},
      {"(a, b, c) => f()", {"int"}, "fun(int a, auto b, auto c) : void { f() }"},
      {"() => {}", {}, "fun() : void {  }"},
      {"go()", {}, "expected an arrow function, got `go()`", false},
  };
  for (const Case& k : cases) {
    auto fun = arrow_to_fun(k.text, k.types);
    ASSERT_EQ(fun.ok(), k.ok) << k.text;
    EXPECT_EQ(fun.ok() ? *fun : fun.error(), k.result) << k.text;
  }
}

TEST(SplitLambdaHead, HeadsBeforeMarkup) {
  // `opener` tells what follows the arrow: 0 for nothing, 1 for "(", 2 for "{ return". `prefix` is
  // the text before the parameter list, and only the last group is taken as that list, so "f(a)(b)
  // =>" gives the parameter b and the prefix "f(a)".
  struct Case {
    std::string text;
    std::optional<Strings> params;
    int opener = 0;
    std::string prefix;
  };
  const Case cases[] = {
      {"xs.map((x) => (", Strings{"x"}, 1, "xs.map("},
      {"items.map(item =>", Strings{"item"}, 0, "items.map("},
      {"() => { return", Strings{}, 2, ""},
      {"xs.map((x, i) =>  { return  ", Strings{"x", "i"}, 2, "xs.map("},
      {"f(a)(b) =>", Strings{"b"}, 0, "f(a)"},
      {"=>", std::nullopt, 0, ""},
      {"x => return", std::nullopt, 0, ""},  // `return` needs a "{" before it
      {"xs.map(x)", std::nullopt, 0, ""},
      {"+ =>", std::nullopt, 0, ""},
      {"", std::nullopt, 0, ""},
  };
  for (const Case& k : cases) {
    auto head = split_lambda_head(k.text);
    ASSERT_EQ(head.has_value(), k.params.has_value()) << k.text;
    if (!head) continue;
    EXPECT_EQ(head->params, *k.params) << k.text;
    EXPECT_EQ(head->opener, k.opener) << k.text;
    EXPECT_EQ(head->prefix, k.prefix) << k.text;
  }
}

TEST(OneLineSearches, SplitsAndOffsets) {
  // The ">" and "(" must touch, and the pair itself is in neither half; a blank between them, as
  // in "a > (b)", means no split.
  auto gt = split_at_gt_paren("useState<int[]>([1, 2])");
  ASSERT_TRUE(gt);
  EXPECT_EQ(gt->first, "useState<int[]");
  EXPECT_EQ(gt->second, "[1, 2])");
  EXPECT_FALSE(split_at_gt_paren("a > (b)"));
  auto paren = split_at_paren("name (a) (b)");
  ASSERT_TRUE(paren);
  EXPECT_EQ(paren->first, "name ");
  EXPECT_EQ(paren->second, "a) (b)");
  EXPECT_FALSE(split_at_paren("none"));
  // The first brace counts, at offset 6, not the second at 8; the bracket search below goes from
  // the end and finds the "]" at 7, not the one at 2.
  EXPECT_EQ(find_open_brace(": int { {"), 6u);
  EXPECT_FALSE(find_open_brace("x"));
  EXPECT_EQ(rfind_close_bracket("[a], [b] x"), 7u);
  EXPECT_FALSE(rfind_close_bracket("x"));
  // Both offsets are inclusive, so 5 to 7 takes three bytes and 0 to 0 still takes one.
  EXPECT_EQ(slice_through("[a], [b] x", 5, 7), "[b]");
  EXPECT_EQ(slice_through("abc", 0, 0), "a");
}

TEST(IdentWords, PiecesBetweenNonIdentifierBytes) {
  using Views = std::vector<std::string_view>;
  // Each separator byte ends a piece, even an empty one, so the count is separators plus one:
  // "map<K, V>" has four and gives five pieces, and "" gives one empty piece.
  EXPECT_EQ(ident_words("map<K, V>"), (Views{"map", "K", "", "V", ""}));
  EXPECT_EQ(ident_words("int[]"), (Views{"int", "", ""}));
  EXPECT_EQ(ident_words("[]int"), (Views{"", "", "int"}));
  EXPECT_EQ(ident_words(""), (Views{""}));
  EXPECT_EQ(ident_words("a\xc3\xa9z"), (Views{"a", "", "z"}));  // each byte outside ASCII separates
}

}  // namespace
}  // namespace vevez::jsx
