/*
 * Pins the grammar of top-level items through tables that pair a source text with its expected
 * outcome. Each source goes through parse_source; a clean parse is flattened by dump into one
 * parenthesised line per item, and a failed one is reduced to its first error, so one string
 * comparison covers both. Where the dump leaves something out, such as docs, spans, assembly text
 * or generated parameter names, a test reads the tree directly. The tests share no state beyond
 * the helpers at the top.
 */
#include <gtest/gtest.h>

#include "tree_dump.h"

namespace vevez::test {
namespace {

// One row of a table. An expected error must carry the "error: " prefix that items_or_errors puts
// before it, which keeps it distinct from a dump.
struct Case {
  std::string src;
  std::string items;  // the items' dumps, or the errors described
};

// The items when the source parses cleanly, else its first error (what the
// item loop skips after it is pinned by the recovery tests).
std::string items_or_errors(std::string_view src) {
  // Any error hides the dump, even when other items parsed, so a row that expects items also
  // asserts that the source has no errors.
  Program p = parse_source(src);
  return p.errors.empty() ? dump(p) : "error: " + describe(p.errors[0]);
}

// EXPECT lets the remaining rows run after a mismatch. A failure is reported at this one line for
// every table, so the source text is streamed to tell which row it was.
void expect_items(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(items_or_errors(c.src), c.items) << c.src;
}

// Ends right after "found " so that the caller supplies the token and its span. It must match the
// parser's wording exactly, including the list of item keywords.
constexpr const char* kItemError =
    "E0101 expected `item (fun, struct, enum, trait, impl, import, export, link)` found ";

// For example, the argument Ident("x") @0..1 completes the text expected for the source "x = 1".
std::string item_error(std::string_view found_and_span) {
  return std::string("error: ") + kItemError + std::string(found_and_span);
}

TEST(Items, DocCommentsAnnotationsAndExport) {
  // The blank line between the two doc comments does not split them: both reach the function, in
  // source order, and the item's span starts at the first one.
  Program p = parse_source("/// a\n\n/// b\nfun f() {}\n");
  ASSERT_EQ(p.items.size(), 1u);
  EXPECT_EQ(p.items[0].docs, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(p.items[0].span.start, 0u);

  // An annotation written before `export` ends up on the inner item, as the @json row shows. Empty
  // parentheses dump like none at all, and a trailing comma in the arguments is accepted.
  expect_items({
      {"@table(\"users\")\n@soft_delete\nstruct User { int id }",
       "(@table(\"users\") @soft_delete struct User (i32 id))"},
      // Annotations before a test are read and dropped.
      {"@table(\"users\")\n@soft_delete\ntest \"t\" { }", "(test \"t\" {})"},
      {"@inline() @pure(1, 2,) fun f() {}", "(@inline @pure(1 2) fun f() : void {})"},
      {"export fun f() {}", "(export (fun f() : void {}))"},
      {"@json export struct P { int x }", "(export (@json struct P (i32 x)))"},
      {"export struct P { int x }", "(export (struct P (i32 x)))"},
      {"export import io from \"std:io\"", "(export (import io from \"std:io\"))"},
      {"export link \"m.o\"", "(export (link \"m.o\"))"},
      {"export const int N = 1", "(export (const i32 N = 1))"},
  });
  // The item error pairs the token where parsing stopped with the span of the token where the item
  // began. In "export @x fun f() {}" the stop is at the `@`, yet the span is 0..6, that of
  // `export`. Errors about one expected token use that token's own span, as with the 2 at 5..6 in
  // the last row.
  expect_items({
      // A doc comment after an annotation: the item error at the `@`.
      {"@x\n/// d\nfun f() {}", item_error("DocComment(\"d\") @0..1")},
      {"export @x fun f() {}", item_error("At @0..6")},
      {"fun f() {}\n/// trailing", item_error("Eof @11..23")},
      {"export export fun f() {}", item_error("KwExport @0..6")},
      {"@", "error: E0101 expected `nome da anotação` found Eof @1..1"},
      {"@a(1 2) fun f() {}", "error: E0101 expected `)` found IntLit(2) @5..6"},
  });
  // The span of an exported item starts at its annotation or `export`.
  Program q = parse_source("@x export fun f() {}\n");
  ASSERT_EQ(q.items.size(), 1u);
  // The closing brace ends at 20, so the end of 21 shows that the newline after the item belongs
  // to its span.
  EXPECT_EQ(q.items[0].span, (Span{0, 21}));
}

TEST(Items, ModuleVariables) {
  // A variable is a type followed by a name, with an optional initialiser; even `const` parses
  // without one. The dump spells int as i32, and its parentheses tell an array of functions from a
  // function that returns an array.
  expect_items({
      {"int x = 1", "(global i32 x = 1)"},
      {"string[] names", "(global string[] names)"},
      {"auto y = f()", "(global auto y = (Call f))"},
      {"Point p = Point { x: 1 }", "(global Point p = (StructLit Point (x 1)))"},
      {"map<string, int> m", "(global map<string, i32> m)"},
      {"fun(int) : int g = h", "(global fun(i32) : i32 g = h)"},
      {"(fun(int) : int)[] hs", "(global (fun(i32) : i32)[] hs)"},
      {"List<int>? xs", "(global List<i32>? xs)"},
      {"const int N = 10", "(const i32 N = 10)"},
      {"flux int count = 0", "(flux i32 count = 0)"},
      {"const int M", "(const i32 M)"},
  });
  // A lone name is not enough to begin a variable, so "x = 1" and a call both get the item error.
  // After `const` the parser is committed: in "const x = 1" it reads x as the type and then misses
  // the variable's name at the `=`, 8..9.
  expect_items({
      {"x = 1", item_error("Ident(\"x\") @0..1")},
      {"print(\"hi\")", item_error("Ident(\"print\") @0..5")},
      {"void v", item_error("KwVoid @0..4")},
      {"const x = 1", "error: E0101 expected `nome da variável` found Assign @8..9"},
  });
}

TEST(Items, Functions) {
  // The words init and test still work as function names, although both also begin items of their
  // own. A line break may stand before a body's brace and inside the watch list. An extern
  // parameter may lack a name and then gets one from its position, and `...` may stand alone.
  expect_items({
      {"fun init() {}", "(fun init() : void {})"},
      {"fun test() {}", "(fun test() : void {})"},
      {"fun f<T: Show, U>(inout T a, sink U b, int n = 3) : int {}",
       "(fun f<T: Show, U>(inout T a, sink U b, i32 n = 3) : i32 {})"},
      {"fun f(int a,) {}", "(fun f(i32 a) : void {})"},
      {"fun f()\n{\n  return\n}", "(fun f() : void {(Return)})"},
      {"async fun g() : int { return 1 }", "(async fun g() : i32 {(Return 1)})"},
      {"extern fun printf(string fmt, ...) : int", "(extern printf(string fmt, ...) : i32)"},
      {"extern fun puts(string) : int", "(extern puts(string p0) : i32)"},
      {"extern fun f(int, int b)", "(extern f(i32 p0, i32 b) : void)"},
      {"extern fun v(...)", "(extern v(...) : void)"},
      {"test \"adds\" { }", "(test \"adds\" {})"},
      {"test \"adds\"\n{ assert(1 == 1) }", "(test \"adds\" {(Call assert (Eq 1 1))})"},
      {"init { setup() }", "(init {(Call setup)})"},
      {"watch (a, b) { }", "(watch (a b) {})"},
      {"watch (\n  a,\n  b\n) { }", "(watch (a b) {})"},
      {"watch () { }", "(watch () {})"},
  });
  // Parameters allow a trailing comma, but generics do not: "fun f<T,>() {}" fails at the `>`,
  // 8..9, and an empty `<>` fails too. Unlike extern functions, ordinary ones need a name for each
  // parameter. In an extern list `...` must come last, so the comma after it at 16..17 is refused.
  // The expected phrases are the parser's own wording and are compared letter by letter.
  expect_items({
      {"fun f(int a int b) {}", "error: E0101 expected `)` found KwInt @12..15"},
      {"fun f()", "error: E0101 expected `{` found Eof @7..7"},
      {"fun void() {}", "error: E0101 expected `nome da função` found KwVoid @4..8"},
      {"fun f(int) {}", "error: E0101 expected `nome do parâmetro` found RParen @9..10"},
      {"fun f<>() {}", "error: E0101 expected `tipo genérico` found Gt @6..7"},
      {"fun f<T,>() {}", "error: E0101 expected `tipo genérico` found Gt @8..9"},
      {"fun f<T: 1>() {}", "error: E0101 expected `nome do trait` found IntLit(1) @9..10"},
      {"fun f<T() {}", "error: E0101 expected `>` found LParen @7..8"},
      {"fun f {}", "error: E0101 expected `(` found LBrace @6..7"},
      {"async struct S {}", "error: E0101 expected `fun` found KwStruct @6..12"},
      {"asm struct S {}", "error: E0101 expected `fun depois de asm` found KwStruct @4..10"},
      {"extern fun f(..., int x)", "error: E0101 expected `)` found Comma @16..17"},
      {"extern fun g<T>(T x)", "error: E0101 expected `(` found Lt @12..13"},
      {"extern f()", "error: E0101 expected `fun` found Ident(\"f\") @7..8"},
      {"extern fun 1()", "error: E0101 expected `nome da função externa` found IntLit(1) @11..12"},
      {"test adds { }", "error: E0101 expected `nome do teste` found Ident(\"adds\") @5..9"},
      {"test \"a${b}\" { }",
       "error: E0101 expected `nome do teste` found StringInterpLit([Literal(\"a\"), ExprSrc(\"b\")]) @5..12"},
      {"watch a { }", "error: E0101 expected `( depois de watch` found Ident(\"a\") @6..7"},
      {"watch (a b) { }", "error: E0101 expected `) a fechar a lista do watch` found Ident(\"b\") @9..10"},
  });
}

TEST(Items, AssemblyFunctionKeepsItsText) {
  // The second function shows that parsing resumes just after the brace that closes the assembly
  // text.
  Program p = parse_source("asm fun add(long a, long b) : long {\n    mov rax, rdi\n    add rax, rsi\n}\nfun g() {}");
  ASSERT_TRUE(p.errors.empty()) << describe(p.errors);
  ASSERT_EQ(p.items.size(), 2u);
  const FunDecl& f = p.items[0].as<FunDecl>();
  EXPECT_EQ(f.name, "add");
  ASSERT_TRUE(f.asm_body.has_value());
  // The four leading spaces of each line and the line breaks next to the braces are gone, while
  // the break between the two instructions stays.
  EXPECT_EQ(*f.asm_body, "mov rax, rdi\nadd rax, rsi");
  // Assembly is held as text alone and yields no statements, so code that walks the body must look
  // at asm_body first.
  EXPECT_TRUE(f.body.stmts.empty());
  EXPECT_EQ(f.params.size(), 2u);
}

TEST(Items, ReturnTypeDefaultsToVoidAtTheNextToken) {
  // With no return type written, the void type borrows the span of the token after the `)`,
  // whatever it is. The three items put a different token there.
  Program p = parse_source("fun f() {}\nextern fun g()\ntrait T { fun m() }");
  ASSERT_TRUE(p.errors.empty()) << describe(p.errors);
  EXPECT_EQ(p.items[0].as<FunDecl>().ret.span, (Span{8, 9}));                 // the `{`
  EXPECT_EQ(p.items[1].as<ExternFunDecl>().ret.span, (Span{25, 26}));         // the Newline
  EXPECT_EQ(p.items[2].as<TraitDecl>().methods[0].ret.span, (Span{44, 45}));  // the `}`
}

TEST(Items, StructsEnumsTraitsImpls) {
  // Commas between fields and between variants are optional. Fields dump before methods whatever
  // their source order, so b comes before get. The bound on Box's T is parsed but not dumped, and
  // neither are field docs. A doc comment just before the closing brace is accepted and dropped.
  // Annotations on an impl are copied onto each of its methods.
  expect_items({
      {"struct Point { int x, int y }", "(struct Point (i32 x) (i32 y))"},
      {"struct Point {\n  int x\n  int y\n}", "(struct Point (i32 x) (i32 y))"},
      {"struct Point { int x int y }", "(struct Point (i32 x) (i32 y))"},
      {"struct Box<T: Show> { T value }", "(struct Box<T> (T value))"},
      {"struct S {\n  /// the id\n  int id\n  /// nothing after\n}", "(struct S (i32 id))"},
      {"struct User {\n  @column(\"email\")\n  string email\n}", "(struct User (@column(\"email\") string email))"},
      {"struct S { fun(int) : int cb }", "(struct S (fun(i32) : i32 cb))"},
      {"struct S { fun m() {} }", "(struct S (fun m() : void {}))"},
      {"struct S { async fun m() {} }", "(struct S (async fun m() : void {}))"},
      {"struct S { int test, string type }", "(struct S (i32 test) (string type))"},
      {"struct S { int x = 5 }", "(struct S (i32 x = 5))"},
      {"struct S\n{\n  int a\n  fun get() : int { return a }\n  int b\n}",
       "(struct S (i32 a) (i32 b) (fun get() : i32 {(Return a)}))"},
      {"enum Color { Red, Green, Blue }", "(enum Color Red Green Blue)"},
      {"enum Color { Red Green Blue }", "(enum Color Red Green Blue)"},
      {"enum Color {\n  Red,\n  Green,\n  Blue,\n}", "(enum Color Red Green Blue)"},
      {"enum Shape { Circle(double), Rect(Size) }", "(enum Shape Circle(f64) Rect(Size))"},
      {"@derive(\"eq\") enum E { A }", "(@derive(\"eq\") enum E A)"},
      {"trait Show { fun show() : string }", "(trait Show (fun show() : string))"},
      {"trait Shape {\n  fun area() : double\n  fun scale(double k)\n}",
       "(trait Shape (fun area() : f64) (fun scale(f64 k) : void))"},
      {"impl Show for Point { fun show() : string { return \"p\" } }",
       "(impl Show for Point (fun show() : string {(Return \"p\")}))"},
      {"@a @b(1)\nimpl T for P {\n  fun x() {}\n  fun y() {}\n}",
       "(impl T for P (@a @b(1) fun x() : void {}) (@a @b(1) fun y() : void {}))"},
  });
  // Without a closing brace, a dangling doc comment leads the parser to look for a field type at
  // the end of input, hence E0103 at 25..25. A variant carries at most one type, so Two(int, int)
  // fails at its comma. A trait method ends after its return type, so a brace at 33..34 is taken
  // for the start of the next method. The words test and type may name a field, but void may not.
  expect_items({
      {"struct S { int void }", "error: E0101 expected `nome do campo` found KwVoid @15..19"},
      {"struct S { int x", "error: E0101 expected `}` found Eof @16..16"},
      {"struct S {\n  /// dangling", "error: E0103 invalid type @25..25"},
      {"struct 1 {}", "error: E0101 expected `nome do struct` found IntLit(1) @7..8"},
      {"struct S int x", "error: E0101 expected `{` found KwInt @9..12"},
      {"struct S { async m() {} }", "error: E0101 expected `fun` found Ident(\"m\") @17..18"},
      {"enum Pair { Two(int, int) }", "error: E0101 expected `)` found Comma @19..20"},
      {"enum E<T> { A }", "error: E0101 expected `{` found Lt @6..7"},
      {"enum E { 1 }", "error: E0101 expected `variante do enum` found IntLit(1) @9..10"},
      {"enum { A }", "error: E0101 expected `nome do enum` found LBrace @5..6"},
      {"trait Show { fun show() : string { } }", "error: E0101 expected `fun` found LBrace @33..34"},
      {"trait Show { show() }", "error: E0101 expected `fun` found Ident(\"show\") @13..17"},
      {"trait Show { fun 1() }", "error: E0101 expected `nome do método` found IntLit(1) @17..18"},
      {"trait Show { fun s }", "error: E0101 expected `(` found RBrace @19..20"},
      {"trait { }", "error: E0101 expected `nome do trait` found LBrace @6..7"},
      {"impl Point { }", "error: E0101 expected `for` found LBrace @11..12"},
      {"impl Show for { }", "error: E0101 expected `nome do tipo` found LBrace @14..15"},
      {"impl Show for P { int x }", "error: E0101 expected `fun` found KwInt @18..21"},
      {"impl Show for P { fun f() {}", "error: E0101 expected `}` found Eof @28..28"},
  });
}

TEST(Items, ImportsAndLinks) {
  // The path is optional for a plain module name. The braced list may be empty or end in a comma,
  // and consecutive imports stay separate items.
  expect_items({
      {"import io", "(import io)"},
      {"import io from \"std:io\"", "(import io from \"std:io\")"},
      {"import { println, readln } from \"std:io\"", "(import {println, readln} from \"std:io\")"},
      {"import { } from \"x\"", "(import {} from \"x\")"},
      {"import { a, } from \"x\"", "(import {a} from \"x\")"},
      {"import * as io from \"std:io\"", "(import * as io from \"std:io\")"},
      {"link \"libm.so\"", "(link \"libm.so\")"},
      {"import a\nimport b", "(import a)\n(import b)"},
  });
  // The star and braced forms both need `from`, and the path must be a string literal. Unlike the
  // watch list, the import list does not skip line breaks: the one right after the brace, at 8..9,
  // is already an error.
  expect_items({
      {"import * from \"std:io\"", "error: E0101 expected `as` found KwFrom @9..13"},
      {"import * as io \"std:io\"", "error: E0101 expected `from` found StringLit(\"std:io\") @15..23"},
      {"import * as 1 from \"x\"", "error: E0101 expected `alias` found IntLit(1) @12..13"},
      {"import \"std:io\"", "error: E0101 expected `nome do módulo` found StringLit(\"std:io\") @7..15"},
      {"import io from std", "error: E0101 expected `caminho do módulo` found Ident(\"std\") @15..18"},
      {"import {\n  a\n} from \"x\"", "error: E0101 expected `símbolo` found Newline @8..9"},
      {"import { a b } from \"x\"", "error: E0101 expected `}` found Ident(\"b\") @11..12"},
      {"import { a } \"x\"", "error: E0101 expected `from` found StringLit(\"x\") @13..16"},
      {"link m", "error: E0101 expected `caminho do ficheiro a linkar` found Ident(\"m\") @5..6"},
  });
}

TEST(Items, ExternParametersAreNumberedByPosition) {
  // The named parameter in the middle tells numbering by position from counting the unnamed ones:
  // the last is p2, where a count would give p1.
  Program p = parse_source("extern fun f(int, string s, double)");
  ASSERT_TRUE(p.errors.empty());
  const ExternFunDecl& f = p.items[0].as<ExternFunDecl>();
  // ASSERT, because the lines below index the list up to 2.
  ASSERT_EQ(f.params.size(), 3u);
  EXPECT_EQ(f.params[0].name, "p0");
  EXPECT_EQ(f.params[1].name, "s");
  EXPECT_EQ(f.params[2].name, "p2");
  EXPECT_FALSE(f.variadic);
}

}  // namespace
}  // namespace vevez::test
