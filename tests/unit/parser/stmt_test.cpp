/*
 * Feeds short snippets to the parser as one statement or one block and compares the result, as
 * text, with an expected string. A parse that succeeds gives a parenthesised tree, and one that
 * fails gives "error: " with code, message and span, so a single column of a table can hold
 * either. Errors that the parser recorded while it went on follow the tree in square brackets.
 * Positions do not show in a dumped tree, so the last test reads spans straight from the nodes.
 */
#include <gtest/gtest.h>

#include "tree_dump.h"

namespace vevez::test {
namespace {

// `tree` is the exact expected text, spaces included, and for a snippet that must fail it holds
// the error text instead.
struct Case {
  const char* src;
  const char* tree;
};

// Every row gets a parser of its own, so no state passes from one row to the next. EXPECT_EQ lets
// the later rows run after a mismatch, and the source is printed because all rows of a table fail
// at this same line.
void expect_stmts(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(parse_stmt_dump(c.src), c.tree) << c.src;
}

// The block's statements and the errors it recorded.
std::string block_dump(std::string_view src) {
  // The parser needs a name here: the errors it recovered from stay in it and are read after
  // parse_block has returned.
  Parser p = parser_for(src);
  ParseResult<StmtBlock> b = p.parse_block();
  // Success and recorded errors are independent. A block that recovered from a bad statement is
  // ok() and still has errors to list, so the text can be a tree followed by brackets.
  std::string out = b.ok() ? dump(b.value()) : "error: " + describe(b.error());
  if (!p.errors().empty()) out += " [" + describe(p.errors()) + "]";
  return out;
}

// Built-in types come out under their dump names (`int` as i32), user types as written. `print x`
// shows that two names in a row make a declaration, whatever the first one is called.
TEST(Statements, Declarations) {
  expect_stmts({
      {"int x = 1", "(Var i32 x = 1)"},
      {"int x", "(Var i32 x)"},
      {"auto v = f()", "(Var auto v = (Call f))"},
      {"string[] names", "(Var string[] names)"},
      {"Point p = q", "(Var Point p = q)"},
      {"Point[] ps", "(Var Point[] ps)"},
      {"Point? maybe", "(Var Point? maybe)"},
      {"List<int> xs = []", "(Var List<i32> xs = [])"},
      {"Map<string, int>?[] m", "(Var Map<string, i32>?[] m)"},
      {"print x", "(Var print x)"},
      {"const int n = 3", "(Const i32 n = 3)"},
      {"flux int c = 0", "(Flux i32 c = 0)"},
      {"fun(int) : int f = g", "(Var fun(i32) : i32 f = g)"},
      {"(fun(int) : int)[] handlers", "(Var (fun(i32) : i32)[] handlers)"},
  });
}

// An expression statement has no wrapper of its own in the dump, and parentheses leave no node, so
// `(a)` is just `a`. `a < b` starts like the generic type in `List<int> xs` but must stay a
// comparison.
TEST(Statements, ExpressionStatements) {
  expect_stmts({
      {"p = q", "(Assign p q)"},
      {"p.x = 1", "(Assign (Field p x) 1)"},
      {"x[0] = 1", "(Assign (Index x 0) 1)"},
      {"f(x)", "(Call f x)"},
      {"fun (x) => x", "(Lambda (x) {(Return x)})"},
      {"(a)", "a"},
      {"{ }", "{}"},  // a map literal, never a Block statement
      {"a < b", "(Lt a b)"},
  });
}

// Spans count from 0 and exclude their end, so `int` is 0..3 and the end of the 8 characters of
// `flux int` is the empty span 8..8. In `const n = 3` the `n` is taken as the type, which leaves
// `=` at 8..9 where the name should be.
TEST(Statements, DeclarationFailures) {
  expect_stmts({
      {"int\n", "error: E0104 invalid expression @0..3"},
      // The lookahead takes these for declarations, but a type reads `?`
      // only before `[]`, and a function type needs its `: R`.
      {"Map<string, int>[]? m", "error: E0101 expected `nome da variável` found Question @18..19"},
      {"fun() g", "error: E0101 expected `:` found Ident(\"g\") @6..7"},
      {"int[3] a", "error: E0104 invalid expression @0..3"},
      {"void x", "error: E0101 expected `expressão` found KwVoid @0..4"},
      {"const n = 3", "error: E0101 expected `nome da variável` found Assign @8..9"},
      {"flux int", "error: E0101 expected `nome da variável` found Eof @8..8"},
  });
}

// Line breaks may stand before `{`, `else`, `catch` and a do loop's `while`, but one after
// `return` ends the statement: `return\nx` gives a bare Return and leaves `x` unread. Each `else
// if` is an entry in one flat list, not an `if` nested in an else.
TEST(Statements, Control) {
  expect_stmts({
      {"if (a) { } else if (b) { } else { }", "(If a {} (ElseIf b {}) (Else {}))"},
      {"if (a)\n{\n}\nelse\nif (b) { x() }\nelse\n{ y() }", "(If a {} (ElseIf b {(Call x)}) (Else {(Call y)}))"},
      {"if (a) { } else if (b) { } else if (c) { }", "(If a {} (ElseIf b {}) (ElseIf c {}))"},
      {"while (i < n) { i++ }", "(While (Lt i n) {(PostInc i)})"},
      {"do\n{ }\nwhile (c)", "(DoWhile {} c)"},
      {"break", "(Break)"},
      {"continue", "(Continue)"},
      {"return", "(Return)"},
      {"return x", "(Return x)"},
      {"return\nx", "(Return)"},
      {"for (int x in xs) { }", "(ForIn i32 x xs {})"},
      {"for (Map<string, int> m in ms) { }", "(ForIn Map<string, i32> m ms {})"},
      {"for (int i = 0; i < n; i++) { }", "(CFor (Var i32 i = 0); (Lt i n); (PostInc i) {})"},
      {"for (i = 0; i < n; i += 2) { }", "(CFor (Assign i 0); (Lt i n); (AddSet i 2) {})"},
      {"parallel for (int i in 0..n) { }", "(ParallelForIn i32 i (Range 0 n) {})"},
      {"watch (a,\nb) { }", "(Watch (a b) {})"},
      {"watch () { }", "(Watch () {})"},
      {"watch (\n  a\n) { }", "(Watch (a) {})"},
      {"batch { a = 1 }", "(Batch {(Assign a 1)})"},
      {"cleanup\n{ close(f) }", "(Cleanup {(Call close f)})"},
      {"unsafe { }", "(Unsafe {})"},
      {"try { } catch (string e) { } catch (int n) { } finally { }",
       "(TryStmt {} (Catch string e {}) (Catch i32 n {}) (Finally {}))"},
      {"try { }", "(TryStmt {})"},
      {"try\n{ f() }\ncatch (Error e)\n{ }", "(TryStmt {(Call f)} (Catch Error e {}))"},
  });
}

// The C-style `parallel for` is refused only after the whole loop has been read, hence the
// position 40..40 at the end of the input. Its message has backticks of its own, and describe adds
// another pair around it.
TEST(Statements, ControlFailures) {
  expect_stmts({
      {"if a { }", "error: E0101 expected `(` found Ident(\"a\") @3..4"},
      {"if (a) b = 1", "error: E0101 expected `{` found Ident(\"b\") @7..8"},
      {"if (a b) { }", "error: E0101 expected `)` found Ident(\"b\") @6..7"},
      // `a {` starts a struct literal, here as everywhere.
      {"if (a { }", "error: E0101 expected `)` found Eof @9..9"},
      {"while c { }", "error: E0101 expected `(` found Ident(\"c\") @6..7"},
      {"do { } until (c)", "error: E0101 expected `while` found Ident(\"until\") @7..12"},
      {"for x in xs { }", "error: E0101 expected `(` found Ident(\"x\") @4..5"},
      // `x` is read as the type and `in` as the name.
      {"for (x in xs) { }", "error: E0101 expected `in` found Ident(\"xs\") @10..12"},
      {"for (;;) { }", "error: E0101 expected `expressão` found Semicolon @5..6"},
      {"for (int i = 0 i < n; i++) { }", "error: E0101 expected `;` found Ident(\"i\") @15..16"},
      {"for (int i = 0; i < n; i++ { }", "error: E0101 expected `)` found LBrace @27..28"},
      {"parallel for (int i = 0; i < n; i++) { }",
       "error: E0101 expected ``parallel for (T x in a..b)`; a C-style for cannot be split` found Eof @40..40"},
      {"parallel while (x) { }", "error: E0101 expected `for` found KwWhile @9..14"},
      {"watch a { }", "error: E0101 expected `( depois de watch` found Ident(\"a\") @6..7"},
      {"watch (a b) { }", "error: E0101 expected `) a fechar a lista do watch` found Ident(\"b\") @9..10"},
      {"try { } catch (e) { }", "error: E0101 expected `nome da variável de erro` found RParen @16..17"},
      {"try { } catch string e { }", "error: E0101 expected `(` found KwString @14..20"},
      {"match x {\n 1 => a\n}", "error: E0101 expected `nome do campo` found IntLit(1) @11..12"},
  });
}

// Arms need no separator, not even a line break. A line break before the `{` also keeps `match x`
// from being read as the start of a struct literal. In the dump `=` marks a value pattern, while
// `_x` is an ordinary name and only a lone `_` is the wildcard.
TEST(Statements, Match) {
  expect_stmts({
      {"match (x) { 1 => a }", "(Match x (=1 => a))"},
      {"match x.kind {\n}", "(Match (Field x kind))"},
      {"match x\n{\n}", "(Match x)"},
      {"match x\n{ _ => a }", "(Match x (_ => a))"},
      {"match (x) { _x => a }", "(Match x (_x => a))"},
      {"match (x) { Some(_) => a }", "(Match x (Some(_) => a))"},
      {"match (r) { Ok(v) => v None() => 0 Color.Red => 1 }", "(Match r (Ok(v) => v) (None() => 0) (Color.Red => 1))"},
      {"match (x) { int n if n > 0 => a\n string => b }", "(Match x (i32 n if (Gt n 0) => a) (string => b))"},
      {"match (x) { Point => a }", "(Match x (Point => a))"},
      {"match (x) { -1 => a \"s\" => b 'c' => c true => d null => e }",
       "(Match x (=(Neg 1) => a) (=\"s\" => b) (='c' => c) (=true => d) (=null => e))"},
      {"match (x) { 1 => a 2 => b }", "(Match x (=1 => a) (=2 => b))"},
      {"match (x) { auto v => f(v) }", "(Match x (auto v => (Call f v)))"},
  });
  // Arms that must fail. After `1 => a` the next arm is read at once, so the comma at 18..19 is
  // met where an expression should start. A line break between pattern and `=>` is not skipped
  // either.
  expect_stmts({
      {"match (x) { Color.Red(c) => a }", "error: E0101 expected `=>` found LParen @21..22"},
      {"match (x) { Color::Red => a }", "error: E0101 expected `=>` found ColonColon @17..19"},
      {"match (x) { Some(1) => a }", "error: E0101 expected `)` found IntLit(1) @17..18"},
      {"match (x) { Point p => a }", "error: E0101 expected `=>` found Ident(\"p\") @18..19"},
      {"match (x) { Color. => a }", "error: E0101 expected `variante` found Arrow @19..21"},
      {"match (x) { 1 => a, 2 => b }", "error: E0101 expected `expressão` found Comma @18..19"},
      {"match (x) { 1\n => a }", "error: E0101 expected `=>` found Newline @13..14"},
      {"match (x) { 1 => a", "error: E0101 expected `}` found Eof @18..18"},
  });
}

// A bad statement is recorded and dropped, and parsing goes on at the next line or at the closing
// brace, so the block itself still succeeds.
TEST(Blocks, RecoveryIsPerLine) {
  EXPECT_EQ(block_dump("{ a = 1 b = 2 }"), "{(Assign a 1); (Assign b 2)}");
  EXPECT_EQ(block_dump("{ a = 1; }"), "{(Assign a 1)} [E0101 expected `expressão` found Semicolon @7..8]");
  // An error on the first line; the second line still parses.
  EXPECT_EQ(block_dump("{\n  int\n  x = 2\n}"), "{(Assign x 2)} [E0104 invalid expression @4..7]");
  // An error right before `}` on the same line still closes the block.
  EXPECT_EQ(block_dump("{ x = ) }"), "{} [E0101 expected `expressão` found RParen @6..7]");
  // Blank lines add no empty statements.
  EXPECT_EQ(block_dump("{\n\n}"), "{}");
  // A missing brace is not recovered from: parse_block itself fails, and its error stands alone
  // with nothing in brackets.
  EXPECT_EQ(block_dump("{ f(x)"), "error: E0101 expected `}` found Eof @6..6");
  EXPECT_EQ(block_dump("f(x)"), "error: E0101 expected `{` found Ident(\"f\") @0..1");
  // Nested blocks record into the same list, in the order found.
  EXPECT_EQ(block_dump("{ if (a) { ; }\n ) }"),
            "{(If a {})} [E0101 expected `expressão` found Semicolon @11..12; "
            "E0101 expected `expressão` found RParen @16..17]");
}

// A node's span runs to the end of the token the parser stopped at, not of the last token it used.
// Here `x` is 2..3, but the next token `}` ends at 5, so the statement is 2..5.
TEST(Blocks, Spans) {
  Parser p = parser_for("{ x }\ny");
  ParseResult<StmtBlock> b = p.parse_block();
  // Must be ASSERT, since the lines below read the value, which exists only after success.
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(b->span, (Span{0, 6}));           // to the Newline after `}`
  EXPECT_EQ(b->stmts[0].span, (Span{2, 5}));  // `x` and the `}` after it
  // `if` consumes the newlines after its blocks while it looks for `else`.
  Parser q = parser_for("if (a) { }\n\nx");
  // Having skipped both line breaks, the parser stops at `x`, which covers 12..13, so the
  // statement ends at 13 although its `}` ends at 10.
  ParseResult<Stmt> s = q.parse_stmt();
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->span, (Span{0, 13}));
}

}  // namespace
}  // namespace vevez::test
