/*
 * Parses short source texts and checks the resulting trees as prefix text, along with the errors,
 * the spans and the token at which the parser stops. Tables of source and dump go through
 * expect_exprs; where a span or the stopping point matters, a test holds its own Parser or takes
 * the tree from parse_ok. Spans are start and end offsets into the source, and an expression of
 * several tokens ends where the token after it ends, which explains many of the expected numbers.
 */
#include <gtest/gtest.h>

#include "lexer/lexer.h"
#include "tree_dump.h"

namespace vevez::test {
namespace {

struct Case {
  const char* src;
  const char* tree;  // the dump, or "error: ..." as describe() gives it
};

void expect_exprs(std::initializer_list<Case> cases) {
  // EXPECT rather than ASSERT, so a wrong row does not hide the rows after it; the source text is
  // attached to tell them apart.
  for (const Case& c : cases) EXPECT_EQ(parse_expr_dump(c.src), c.tree) << c.src;
}

// Succeeds as soon as one expression has been read and does not ask for the end of the text, so
// callers can pass `f(x) y` or a trailing newline to see their effect on spans.
Expr parse_ok(std::string_view src) {
  Parser p = parser_for(src);
  ParseResult<Expr> e = p.parse_expr();
  EXPECT_TRUE(e.ok()) << src << ": " << (e.ok() ? "" : describe(e.error()));
  // After a failure a null literal stands in, so the function still has an Expr to return once the
  // failure has been recorded.
  return e.ok() ? std::move(e).value() : Expr{NullExpr{}, Span{}};
}

TEST(Expressions, AssignmentAndRanges) {
  // Assignment groups to the right and binds loosest, with ranges next and arithmetic tighter. So
  // `i = 0 .. 10` assigns the whole range, and in `a .. b = c` the range is the target. `f() = 1`
  // is accepted at this stage as well.
  expect_exprs({
      {"a = b = c", "(Assign a (Assign b c))"},
      {"a += 1", "(AddSet a 1)"},
      {"a -= 1", "(SubSet a 1)"},
      {"a *= 1", "(MulSet a 1)"},
      {"a /= 1", "(DivSet a 1)"},
      {"a **= 2", "(PowSet a 2)"},
      {"x.y[0] = 1", "(Assign (Index (Field x y) 0) 1)"},
      {"f() = 1", "(Assign (Call f) 1)"},
      {"a .. b", "(Range a b)"},
      {"0 ..= n", "(RangeInclusive 0 n)"},
      {"i = 0 .. 10", "(Assign i (Range 0 10))"},
      {"a .. b = c", "(Assign (Range a b) c)"},
      {"a + 1 .. b * 2", "(Range (Add a 1) (Mul b 2))"},
  });
  // Only one range: the second `..` is left for the caller.
  Parser p = parser_for("a .. b .. c");
  ParseResult<Expr> e = p.parse_expr();
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(dump(e.value()), "(Range a b)");
  // Stopping with tokens left is a success for parse_expr; what to do with them is up to whoever
  // called it.
  EXPECT_TRUE(p.at(TokenKind::DotDot));
}

// Several levels differ from C. The bitwise operators share one level, group to the left and bind
// tighter than comparisons, so `a & b == c` compares `a & b` with c. `**` shares the level of `*`
// and also groups to the left: `2 ** 3 ** 2` is (2 ** 3) ** 2, which is 64 and not 512.
TEST(Expressions, PrecedenceLevels) {
  expect_exprs({
      {"a || b ?? c && d", "(Or a (Coalesce b (And c d)))"},
      {"a ?? b || c", "(Or (Coalesce a b) c)"},
      {"a && b || c && d", "(Or (And a b) (And c d))"},
      {"a < b < c", "(Lt (Lt a b) c)"},
      {"a == b != c", "(Ne (Eq a b) c)"},
      {"a == b < c", "(Eq a (Lt b c))"},
      {"a < b == c", "(Eq (Lt a b) c)"},
      {"a & b == c", "(Eq (BitAnd a b) c)"},
      {"1 + 2 << 3", "(Shl (Add 1 2) 3)"},
      {"a | b ^ c & d", "(BitAnd (BitXor (BitOr a b) c) d)"},
      {"a + b * c - d", "(Sub (Add a (Mul b c)) d)"},
      {"2 ** 3 ** 2", "(Pow (Pow 2 3) 2)"},
      {"a * b ** c", "(Pow (Mul a b) c)"},
      {"a * b as int", "(Mul a (Cast b i32))"},
      {"a as int as long", "(Cast (Cast a i32) i64)"},
      {"-2 ** 2", "(Pow (Neg 2) 2)"},
      {"-5", "(Neg 5)"},
      {"!x.y", "(Not (Field x y))"},
      {"-a[0]", "(Neg (Index a 0))"},
      {"- - x", "(Neg (Neg x))"},
      {"~a & !b", "(BitAnd (BitNot a) (Not b))"},
      {"-x as int", "(Cast (Neg x) i32)"},
  });
}

// `is` sits at the relational level: `a == b is int` tests b, but `a < b is int` tests the result
// of the comparison. `null` after it is stored as the void type.
TEST(Expressions, TypeTestIsContextual) {
  expect_exprs({
      {"x is int", "(TypeTest x i32)"},
      {"x is null", "(TypeTest x void)"},
      {"x is int[]", "(TypeTest x i32[])"},
      {"x is auto", "(TypeTest x auto)"},
      {"x is string?", "(TypeTest x string?)"},
      {"a + b is int", "(TypeTest (Add a b) i32)"},
      {"a < b is int", "(TypeTest (Lt a b) i32)"},
      {"a == b is int", "(Eq a (TypeTest b i32))"},
      {"a is int == b", "(Eq (TypeTest a i32) b)"},
      {"a && b is int", "(And a (TypeTest b i32))"},
      {"a is int is bool", "(TypeTest (TypeTest a i32) bool)"},
      // Before anything but a builtin type, `auto` or `null`, `is` is a name.
      {"x is Point", "x"},
      {"is + 1", "(Add is 1)"},
  });
  // A type test ends the comparison: `<` is left unread.
  Parser p = parser_for("x is int < y");
  ParseResult<Expr> e = p.parse_expr();
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(dump(e.value()), "(TypeTest x i32)");
  EXPECT_TRUE(p.at(TokenKind::Lt));

  Parser q = parser_for("a == b is int < c");
  ASSERT_TRUE(q.parse_expr().ok());
  // The same stop applies on the right side of `==`: `a == (b is int)` has been read and `< c`
  // remains.
  EXPECT_TRUE(q.at(TokenKind::Lt));

  // `x is null` gives Void with the span of the token after `null`.
  Expr t = parse_ok("x is null)");
  // `null` covers 5..9 and the parenthesis 9..10, and it is the latter that the type carries.
  EXPECT_EQ(t.as<TypeTestExpr>().ty.span, (Span{9, 10}));
}

// A `?` followed by a dot, with or without a blank between, is an optional field access; otherwise
// it is a Try. After a plain dot many keywords serve as field names, and `str` comes out under the
// spelling `string`.
TEST(Expressions, PostfixChains) {
  expect_exprs({
      {"f(a, b,)", "(Call f a b)"},
      {"f()", "(Call f)"},
      {"f()()", "(Call (Call f))"},
      {"i++ ++", "(PostInc (PostInc i))"},
      {"i--", "(PostDec i)"},
      {"a.b.c(1)[2]", "(Index (Call (Field (Field a b) c) 1) 2)"},
      {"a?.b", "(OptionalField a b)"},
      {"a?", "(Try a)"},
      {"a? .b", "(OptionalField a b)"},
      {"f()?.x?", "(Try (OptionalField (Call f) x))"},
      {"a.match", "(Field a match)"},
      {"a.int", "(Field a int)"},
      {"a.str", "(Field a string)"},
      {"a.true", "(Field a true)"},
      {"a.fun", "(Field a fun)"},
  });
}

// The Portuguese texts are part of the parser's messages and must match exactly. `a?.match` fails
// although `a.match` parses, so the two kinds of access accept different names. In `a %= 2` the
// `%` is read as a binary operator, and the error falls on the `=` at 3..4.
TEST(Expressions, PostfixFailures) {
  expect_exprs({
      {"f(a b)", "error: E0101 expected `)` found Ident(\"b\") @4..5"},
      {"f(\nx)", "error: E0101 expected `expressão` found Newline @2..3"},
      {"a[1", "error: E0101 expected `]` found Eof @3..3"},
      {"a?.match", "error: E0101 expected `campo após ?.` found KwMatch @3..8"},
      {"a.void", "error: E0101 expected `nome do campo` found KwVoid @2..6"},
      {"a.auto", "error: E0101 expected `nome do campo` found KwAuto @2..6"},
      {"a.1", "error: E0101 expected `nome do campo` found IntLit(1) @2..3"},
      {"a %= 2", "error: E0101 expected `expressão` found Assign @3..4"},
  });
}

// After a name and `<`, a type list is tried and kept when its `>` is followed by `(` or, for a
// struct literal, `{`. Otherwise the text is read again as comparisons: `a < b > c` closes the
// list but meets c, so it becomes (Gt (Lt a b) c).
TEST(Expressions, GenericArgumentsAreSpeculative) {
  expect_exprs({
      {"make<int>(3)", "(Call (GenericCall make <i32>) 3)"},
      {"f<list<int> >(x)", "(Call (GenericCall f <list<i32>>) x)"},
      {"f<map<string, int> >()", "(Call (GenericCall f <map<string, i32>>))"},
      {"a < b", "(Lt a b)"},
      {"a < b > c", "(Gt (Lt a b) c)"},
      {"Box<int> { v: 1 }", "(StructLit Box<i32> (v 1))"},
      {"f<>(x)", "(Call (GenericCall f <>) x)"},
      {"f<int,>(x)", "(Call (GenericCall f <i32>) x)"},
      {"a < 1", "(Lt a 1)"},
      {"i < n; i++", "(Lt i n)"},
      // The classic ambiguity: a list that closes before `(` reads as type arguments.
      {"f(a < b, c > (d))", "(Call f (Call (GenericCall a <b, c>) d))"},
      {"f(a < b, c > d)", "(Call f (Lt a b) (Gt c d))"},
  });
  // `>>` is one Shr token and does not close the list, so this is no generic
  // call but comparisons, which then meet the type keyword.
  EXPECT_EQ(parse_expr_dump("f<list<int>>(x)"), "error: E0101 expected `expressão` found KwInt @7..10");
}

// In a map literal a bare name or keyword before `:` is a string key, while `{(a): 1}` uses the
// value of a. `&` and `await` take a following cast into their operand, unlike a minus sign: `&x
// as long` is the address of the cast, but `-x as int` casts the negation. Line breaks may appear
// inside brackets and braces.
TEST(Expressions, Literals) {
  expect_exprs({
      {"42", "42"},
      {"2.5", "2.5"},
      {"\"a\"", "\"a\""},
      {"'c'", "'c'"},
      {"true", "true"},
      {"null", "null"},
      {"Color::Red", "Color::Red"},
      {"Point { x: 1, y: 2 }", "(StructLit Point (x 1) (y 2))"},
      {"Point {}", "(StructLit Point)"},
      {"Point {\n  x: 1,\n  y: 2,\n}", "(StructLit Point (x 1) (y 2))"},
      {"Point { match: 1 }", "(StructLit Point (match 1))"},
      {"{a: 1, \"b\": 2}", "{\"a\": 1, \"b\": 2}"},
      {"{if: 1, true: 2}", "{\"if\": 1, \"true\": 2}"},
      {"{(a): 1}", "{a: 1}"},
      {"{k + 1: v, 1: w}", "{(Add k 1): v, 1: w}"},
      {"{}", "{}"},
      {"{\n a: 1,\n b: 2\n}", "{\"a\": 1, \"b\": 2}"},
      {"[1,\n2]", "[1 2]"},
      {"[1\n, 2]", "[1 2]"},
      {"[\n]", "[]"},
      {"[1, 2,]", "[1 2]"},
      {"(a + b) * c", "(Mul (Add a b) c)"},
      {"&x as long", "(AddressOf (Cast x i64))"},
      {"&a.b", "(AddressOf (Field a b))"},
      {"await f()", "(Await (Call f))"},
      {"await t as int", "(Await (Cast t i32))"},
      {"spawn f(x)", "(Spawn (Call f x))"},
      {"spawn f(x)(y)", "(Spawn (Call (Call f x) y))"},
      {"peek(x)", "(PeekUntrack x)"},
      {"untrack(x)", "(PeekUntrack x)"},
      {"alloc<int>(10)", "(Alloc i32 10)"},
  });
}

// A missing token is reported at the token found in its place, and at the end of input that gives
// an empty span such as 2..2. The two `spawn` rows differ: they report the span of the operand,
// 6..7 for `f`, though the token named is Eof. Parentheses do not skip a line break as brackets
// do, so `(\na)` fails at the newline.
TEST(Expressions, PrimaryFailures) {
  expect_exprs({
      {"Color::", "error: E0104 invalid expression @7..7"},
      {"Color::1", "error: E0104 invalid expression @7..8"},
      {"Point { x: 1 y: 2 }", "error: E0101 expected `}` found Ident(\"y\") @13..14"},
      {"Point {x: 1\ny: 2}", "error: E0101 expected `}` found Ident(\"y\") @12..13"},
      {"Point { x 1 }", "error: E0101 expected `:` found IntLit(1) @10..11"},
      {"Point { void: 1 }", "error: E0101 expected `nome do campo` found KwVoid @8..12"},
      {"{a: 1 b: 2}", "error: E0101 expected `}` found Ident(\"b\") @6..7"},
      {"{a 1}", "error: E0101 expected `:` found IntLit(1) @3..4"},
      {"[1 2]", "error: E0101 expected `]` found IntLit(2) @3..4"},
      {"(a", "error: E0101 expected `)` found Eof @2..2"},
      {"(\na)", "error: E0101 expected `expressão` found Newline @1..2"},
      {")", "error: E0101 expected `expressão` found RParen @0..1"},
      {"", "error: E0101 expected `expressão` found Eof @0..0"},
      {"int", "error: E0101 expected `expressão` found KwInt @0..3"},
      {"spawn f", "error: E0101 expected `a function call, as in `spawn f(x)`` found Eof @6..7"},
      {"spawn f(x).y", "error: E0101 expected `a function call, as in `spawn f(x)`` found Eof @6..12"},
      {"peek x", "error: E0101 expected `( depois de peek` found Ident(\"x\") @5..6"},
      {"untrack(x", "error: E0101 expected `) a fechar o untrack` found Eof @9..9"},
      {"alloc(10)", "error: E0101 expected `< depois de alloc` found LParen @5..6"},
      {"alloc<int(10)", "error: E0101 expected `> a fechar o tipo do alloc` found LParen @9..10"},
      {"alloc<int>10", "error: E0101 expected `( depois de alloc<T>` found IntLit(10) @10..12"},
      {"alloc<int>(10", "error: E0101 expected `) a fechar o alloc` found Eof @13..13"},
  });
  // `a::b::c` reads `a::b` and leaves `::c`.
  Parser p = parser_for("a::b::c");
  ParseResult<Expr> e = p.parse_expr();
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(dump(e.value()), "a::b");
  EXPECT_TRUE(p.at(TokenKind::ColonColon));
}

// Two words in a parameter are a type and a name. A lone identifier is a name without a type, and
// a lone type keyword is a parameter without a name, shown as `_`.
TEST(Expressions, Closures) {
  expect_exprs({
      {"fun (int x, int y) : int { return x + y }", "(Lambda (i32 x, i32 y) : i32 {(Return (Add x y))})"},
      {"fun (x, y) => x + y", "(Lambda (x, y) {(Return (Add x y))})"},
      {"fun () => 1", "(Lambda () {(Return 1)})"},
      {"fun (int) => 1", "(Lambda (_) {(Return 1)})"},
      {"fun (x,) => x", "(Lambda (x) {(Return x)})"},
      {"fun (Point p) { }", "(Lambda (Point p) {})"},
      {"fun (List<int> xs) : bool => true", "(Lambda (List<i32> xs) : bool {(Return true)})"},
      {"fun (x) {\n  x++\n  return x\n}", "(Lambda (x) {(PostInc x); (Return x)})"},
  });
  // When the text after `fun` does not have the shape of a closure, the error lands on `fun`
  // itself at 0..3. Once that shape is recognised, a line break before the body or a bad parameter
  // is reported where it stands, at 7..8 in both rows.
  expect_exprs({
      {"fun (int) : int f", "error: E0101 expected `expressão` found KwFun @0..3"},
      {"fun x", "error: E0101 expected `expressão` found KwFun @0..3"},
      {"fun () g", "error: E0101 expected `expressão` found KwFun @0..3"},
      {"fun (x)\n{ }", "error: E0101 expected `=>` found Newline @7..8"},
      {"fun (x 1) => 1", "error: E0101 expected `)` found IntLit(1) @7..8"},
      {"fun (x y) => 1", "(Lambda (x y) {(Return 1)})"},
  });
  // A `=> e` body is one Return carrying e's span, and so does its block.
  Expr lam = parse_ok("fun (x) => x + 1\n");
  const LambdaExpr& l = lam.as<LambdaExpr>();
  ASSERT_EQ(l.body.stmts.size(), 1u);
  // The body starts at the second x, offset 11, and its end takes in the newline at 16..17.
  EXPECT_EQ(l.body.span, (Span{11, 17}));
  EXPECT_EQ(l.body.stmts[0].span, (Span{11, 17}));
}

TEST(Expressions, InterpolationPartsAndFilePositions) {
  // Empty stretches of text produce no part: `"${a}${b}"` has two parts and no string between
  // them.
  expect_exprs({
      {"\"v=${a + b}!\"", "(Interp \"v=\" (Add a b) \"!\")"},
      {"\"${a b}\"", "(Interp a)"},
      {"\"${a}${b}\"", "(Interp a b)"},
      {"\"n: ${xs.len()} of ${\"${y}\"}\"", "(Interp \"n: \" (Call (Field xs len)) \" of \" (Interp y))"},
  });
  // Nodes inside `${...}` carry positions in the file, not in the `${...}` text.
  Expr e = parse_ok("  \"v=${a + b}!\"");
  const auto& parts = e.as<InterpExpr>().parts;
  // The text before, the expression and the text after, so the expression is at index 1.
  ASSERT_EQ(parts.size(), 3u);
  const Expr& sum = parts[1].expr();
  EXPECT_EQ(sum.span, (Span{7, 12}));  // `a + b` and the Eof at the `}`
  EXPECT_EQ(sum.as<BinaryExpr>().lhs->span, (Span{7, 8}));
  // The literal is one token of 13 characters after two blanks, hence 2..15.
  EXPECT_EQ(e.span, (Span{2, 15}));

  // Nested interpolations shift once per level.
  Expr nested = parse_ok("\"${\"${y}\"}\"");
  const Expr& inner = nested.as<InterpExpr>().parts[0].expr();
  // The outer `${` puts its text at offset 3 and the inner one 3 further on, so y lies at 6..7.
  EXPECT_EQ(inner.as<InterpExpr>().parts[0].expr().span, (Span{6, 7}));

  // An error inside `${...}` points into the file.
  EXPECT_EQ(parse_expr_dump("x + \"ab ${}\""), "error: E0101 expected `expressão` found Eof @10..10");
  // The closing brace acts as the end of input for the inner text, so the missing `)` is reported
  // there, at offset 5.
  EXPECT_EQ(parse_expr_dump("\"${(a}\""), "error: E0101 expected `)` found Eof @5..5");
  // A lexical error inside `${...}` is not reported.
  EXPECT_EQ(parse_expr_dump("\"${a # b}\""), "(Interp a)");
}

// Kinds and spans of a subtree, children in order.
std::string with_spans(const Expr& e) {
  // Goes down through field objects and call callees, which covers the paths compared below. For
  // `p.x` after three blanks the field access spans 3..6 and p itself 3..4.
  std::string out =
      std::string(kind_name(e.kind())) + "@" + std::to_string(e.span.start) + ".." + std::to_string(e.span.end);
  if (const auto* f = e.get_if<FieldExpr>()) out += "(" + with_spans(*f->object) + " ." + f->name + ")";
  if (const auto* c = e.get_if<CallExpr>()) out += "(" + with_spans(*c->callee) + ")";
  return out;
}

TEST(Expressions, InterpolatedNamesAndPathsMatchAParse) {
  // The text of `${...}` starts 3 characters into `"${`: parsing the same text
  // after 3 blanks must give the same nodes and spans, whichever road read it.
  const char* texts[] = {"x",       "count_2", "p.x",  "self.center.x", "a.b.c.d", "a.str",
                         "a.match", "_x.y",    "f(x)", "a .b",          "a.b()",   "a+b"};
  for (const char* text : texts) {
    Parser direct = parser_for(std::string("   ") + text);
    ParseResult<Expr> want = direct.parse_expr();
    // ASSERT, because the value of want is read further down.
    ASSERT_TRUE(want.ok()) << text;
    Expr got = parse_ok(std::string("\"${") + text + "}\"");
    const auto& parts = got.as<InterpExpr>().parts;
    ASSERT_EQ(parts.size(), 1u) << text;
    EXPECT_EQ(with_spans(parts[0].expr()), with_spans(want.value())) << text;
    // The dump adds what with_spans leaves out, such as call arguments and the operands of `a+b`.
    EXPECT_EQ(dump(parts[0].expr()), dump(want.value())) << text;
  }
  // Keywords are not names: these take the full road and fail or read as keywords.
  EXPECT_EQ(parse_expr_dump("\"${true}\""), "(Interp true)");
  EXPECT_EQ(parse_expr_dump("\"${int}\""), "error: E0101 expected `expressão` found KwInt @3..6");
  EXPECT_EQ(parse_expr_dump("\"${a.void}\""), "error: E0101 expected `nome do campo` found KwVoid @5..9");
  EXPECT_EQ(parse_expr_dump("\"${a.}\""), "error: E0101 expected `nome do campo` found Eof @5..5");
}

// The expression itself parses, so the result is a tree with an empty closure body, followed by
// the recorded error in brackets. Offset 12 is the position of the `;` in the file.
TEST(Expressions, ErrorsOfClosureBodiesInsideInterpolationAreKept) {
  // The closure's block records its statement error; it must not be lost
  // with the parser of the `${...}` text.
  EXPECT_EQ(parse_expr_dump("\"${fun () { ; }}\""),
            "(Interp (Lambda () {})) [E0101 expected `expressão` found Semicolon @12..13]");
}

TEST(Expressions, SpansReachTheFollowingToken) {
  Expr sum = parse_ok("(a + b) * c");
  const BinaryExpr& mul = sum.as<BinaryExpr>();
  EXPECT_EQ(mul.lhs->span, (Span{1, 7}));  // `a + b)`: not the `(`
  // The product begins at the `(`, offset 0, although its left operand begins at 1.
  EXPECT_EQ(sum.span, (Span{0, 11}));
  EXPECT_EQ(parse_ok("a + b\nc").span, (Span{0, 6}));
  // y is not part of the call, but as the token after it, at 5..6, it sets the end to 6.
  EXPECT_EQ(parse_ok("f(x) y").span, (Span{0, 6}));
  EXPECT_EQ(parse_ok("42 ").span, (Span{0, 2}));  // one token: its own span
  // Three tokens, so the newline at 10..11 counts towards the end, unlike the single-token literal
  // above.
  EXPECT_EQ(parse_ok("Color::Red\n").span, (Span{0, 11}));
}

}  // namespace
}  // namespace vevez::test
