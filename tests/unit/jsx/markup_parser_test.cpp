/*
 * Checks parse_markup by comparing text: a source string goes in, and the tree that comes out is
 * printed by dump and matched against the expected spelling, or the error is matched on both
 * message and line. Most cases sit in tables, so a new one is usually a new row. The later tests
 * cover line numbers counted from a base line, the independence of copied trees, and the nesting
 * limit, which next_statement and read_balanced must also respect when they step over markup
 * through a MarkupCursor.
 */
#include "jsx/markup_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "dump.h"
#include "jsx/scanners.h"

namespace vevez::jsx {
namespace {

using testing::dump;
using testing::element_lines;

struct TreeCase {
  std::string text, tree;
};

// Rows are independent: a row that fails to parse is recorded and skipped, since it has no tree to
// dump, and the remaining rows still run. The source text is streamed into both failure messages
// because every row reports the same line of this helper.
void expect_trees(const std::vector<TreeCase>& cases) {
  for (const TreeCase& k : cases) {
    auto node = parse_markup(k.text);
    if (!node.ok()) {
      ADD_FAILURE() << k.text << ": " << node.error().display();
      continue;
    }
    EXPECT_EQ(dump(*node), k.tree) << k.text;
  }
}

TEST(ParseMarkup, ElementsAttributesAndText) {
  // Whitespace depends on line breaks. Text spanning lines is trimmed per line and joined with one
  // space, so "\n   one\n\t two  \n\n" gives "one two", and blank text containing a newline
  // vanishes. Blanks within one line stay, as between <a/> and <b/>. An empty {} child is dropped,
  // but b={} keeps an empty code value. The split literal before "a " is needed because a C++ hex
  // escape takes every hex digit that follows, so \xa7a would be read as one escape.
  expect_trees({
      {"<div/>", "<div/>"},
      {"  /* lead */ <div></div> // trail", "<div/>"},
      {"<input disabled value=\"a\\\"b\" n={count} m = 'x' />",
       "<input disabled value=\"a\\\"b\" n={code count} m=\"x\"/>"},
      {"<a data-x=\"1\" on:click={f} _u/>", "<a data-x=\"1\" on:click={code f} _u/>"},
      {"<a /* c */ b=\"1\" // d\n c/>", "<a b=\"1\" c/>"},  // comments between attributes
      {"<ui.Card/>", "<ui.Card/>"},
      {"<p>Hello {name} and more</p>", "<p>\"Hello \"{code name}\" and more\"</p>"},
      {"<p>\n   one\n\t two  \n\n</p>", "<p>\"one two\"</p>"},
      {"<div>\n  <a/>\n\n  <b/>\n</div>", "<div><a/><b/></div>"},
      {"<div><a/>  <b/></div>", "<div><a/>\"  \"<b/></div>"},
      {"<p>a > b } c</p>", "<p>\"a > b } c\"</p>"},
      {"<p>x</ p  >", "<p>\"x\"</p>"},
      {"<p>x</p /* c */>", "<p>\"x\"</p>"},
      {"<>  <a/>\n</>", "<>\"  \"<a/></>"},
      {"<div>{}{ /* c */ }{ // c\n }</div>", "<div/>"},
      {"<a b={}/>", "<a b={code }/>"},
      {"<p title=\"\xc3\xbc\">\xc3\xa7"
       "a {\"\xc3\xa9\" + \xc3\xa9t\xc3\xa9}</p>",
       "<p title=\"\xc3\xbc\">\"\xc3\xa7"
       "a \"{code \"\xc3\xa9\" + \xc3\xa9t\xc3\xa9}</p>"},
      {"<p>\xff\xfe</p>", "<p>\"\xff\xfe\"</p>"},
  });
}

TEST(ParseMarkup, ExpressionShapes) {
  // Different spellings of a shape must give the same tree: parentheses, a braced `return` and a
  // bare parameter all disappear, so `x => <li/>` and `(x) => { return <li/> }` both dump as `(x)
  // <li/>`. With several `&&`, the last one before the markup splits, leaving `a.b && (x)` as the
  // condition. A `null` branch becomes an empty fragment. A lambda without markup is kept as
  // `expr` or `block` text.
  expect_trees({
      {"<p>{a < b}</p>", "<p>{code a < b}</p>"},  // "<" after a letter stays code
      {"<p>{f({a: 1}, \"}\")}</p>", "<p>{code f({a: 1}, \"}\")}</p>"},
      {"<p>{cond && <b/>}</p>", "<p>{and cond <b/>}</p>"},
      {"<p>{ a.b && (x) &&\n <b/> }</p>", "<p>{and a.b && (x) <b/>}</p>"},
      {"<p>{ok ? <a/> : <b/>}</p>", "<p>{if ok <a/> <b/>}</p>"},
      {"<p>{ok ? <a/> : null}</p>", "<p>{if ok <a/> <></>}</p>"},
      {"<p>{ok ? <a/>:null}</p>", "<p>{if ok <a/> <></>}</p>"},
      {"<ul>{xs.map((x) => <li/>)}</ul>", "<ul>{map xs (x) <li/>}</ul>"},
      {"<ul>{xs.map(x => <li/>)}</ul>", "<ul>{map xs (x) <li/>}</ul>"},
      {"<ul>{xs.map((x, i) => (\n  <li/>\n))}</ul>", "<ul>{map xs (x, i) <li/>}</ul>"},
      {"<ul>{xs.map((x) => { return <li/> })}</ul>", "<ul>{map xs (x) <li/>}</ul>"},
      {"<ul>{user.items .map((it) => <li/>)}</ul>", "<ul>{map user.items (it) <li/>}</ul>"},
      {"<p>{() => <b/>}</p>", "<p>{fn() <b/>}</p>"},
      {"<p>{(e) => (<b/>)}</p>", "<p>{fn(e) <b/>}</p>"},
      {"<p>{() => { return <b/> }}</p>", "<p>{fn() <b/>}</p>"},
      {"<p>{<b/>}{<i/>}</p>", "<p>{node <b/>}{node <i/>}</p>"},
      {"<p>{(x) => x + 1}</p>", "<p>{fn(x) expr x + 1}</p>"},
      {"<p>{() => { a(); b() }}</p>", "<p>{fn() block a(); b()}</p>"},
      {"<b onClick={() => setCount(count + 1)}/>", "<b onClick={fn() expr setCount(count + 1)}/>"},
      {"<b x={ok && <i/>}/>", "<b x={and ok <i/>}/>"},
  });
}

TEST(ParseMarkup, Failures) {
  struct Case {
    std::string text;
    JsxParseError error;
  };
  // Shared by the rows whose markup is readable but stands where none of the four shapes fits,
  // such as a call argument or a string in the other branch of a conditional.
  const std::string shape =
      "markup inside an expression is only understood as `cond && <X/>`, `cond ? <A/> : <B/>`, "
      "`xs.map((x) => <X/>)` or `() => <X/>`";
  const Case cases[] = {
      {"", {"expected `<`", 1}},
      {"\n  div", {"expected `<`", 2}},
      {"\n< div/>", {"expected a tag name after `<`", 2}},
      {"<1/>", {"expected a tag name after `<`", 1}},
      {"<div/>\n<p/>", {"markup: one element expected", 2}},
      {"<div/> x", {"markup: one element expected", 1}},
      {"<div\n", {"bad attribute in <div>", 2}},
      {"<div a\n  =\"x\"/>", {"bad attribute in <div>", 2}},  // the name stays bare; "=" starts nothing
      {"<div -x/>", {"bad attribute in <div>", 1}},
      {"<my-tag/>", {"bad attribute in <my>", 1}},
      {"<a b=/>", {"attribute `b` needs a value", 1}},
      {"<a b=", {"attribute `b` needs a value", 1}},
      {"<a b=x/>", {"attribute `b` needs a value", 1}},
      {"<a b='x/>\n", {"unterminated string", 2}},
      {"<p>x</p", {"expected `>`", 1}},
      {"<p>x</p x>", {"expected `>`", 1}},
      {"<p>\nx</q>", {"<p> closed by </q>", 2}},
      {"<p>x</\nq\n>", {"<p> closed by </q>", 3}},
      {"<>x</p>", {"<> closed by </p>", 1}},
      {"<p>x</>", {"<p> closed by </>", 1}},
      {"<div>\n<p>\n", {"<p> is never closed", 3}},
      {"<>\n", {"<> is never closed", 2}},
      {"<p>{a\n", {"missing `}`", 2}},
      {"<p>{a)}</p>\n", {"missing `}`", 2}},  // the ")" left the depth below zero
      {"<p>{'open}</p>\n", {"unterminated string", 2}},
      {"<p>{<a/><b/>}</p>", {shape, 1}},
      {"<p>{ok ? <a/> : 'no'}</p>", {shape, 1}},
      {"<p>{ok ? <a/> <b/>}</p>", {shape, 1}},
      {"<ul>{xs.map((x) => (<li/>), 2)}</ul>", {shape, 1}},  // the closing text must match the opener
      {"<p>{f(<a/>)}</p>", {shape, 1}},
      {"<p>{\n<a/> <b/>\n}\n</p>", {shape, 3}},
  };
  for (const Case& k : cases) {
    auto node = parse_markup(k.text);
    // Stops the whole test, because error() below needs a failed result. The streamed dump is
    // evaluated only when the assertion fails, which is when there is a tree to print.
    ASSERT_FALSE(node.ok()) << k.text << " gave " << dump(*node);
    EXPECT_EQ(node.error(), k.error) << k.text;
  }
}

TEST(ParseMarkup, ElementLinesCountFromTheBaseLine) {
  const std::string text = "<div>\n  <p>\n    {ok && <b/>}\n  </p>\n  <i a={<u/>}/>\n</div>";
  auto node = parse_markup(text);
  ASSERT_TRUE(node.ok()) << node.error().display();
  EXPECT_EQ(element_lines(*node), "div:1 p:2 b:3 i:5 u:5");
  auto based = parse_markup(text, 40);
  ASSERT_TRUE(based.ok());
  EXPECT_EQ(element_lines(*based), "div:40 p:41 b:42 i:44 u:44");
  auto failed = parse_markup("<div>\n\n<p></q>", 40);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().line, 42u);
}

TEST(ParseMarkup, CopiesAreDeep) {
  auto parsed = parse_markup("<ul>{xs.map((x) => <li a=\"1\">t</li>)}</ul>");
  ASSERT_TRUE(parsed.ok());
  JsxNode copy = *parsed;
  EXPECT_EQ(copy, *parsed);
  // The reference has to reach into `copy` itself. The change is made behind map.node, the link
  // that a shallow copy would share with the original, so a shared node would alter both trees and
  // leave them equal.
  auto& map = copy.as<JsxNode::Element>().children[0].as<JsxNode::Expr>().expr.as<MarkupExpr::Map>();
  map.node->as<JsxNode::Element>().tag = "changed";
  EXPECT_NE(copy, *parsed);
  EXPECT_EQ(dump(*parsed), "<ul>{map xs (x) <li a=\"1\">\"t\"</li>}</ul>");
}

std::string repeated(std::string_view piece, size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(MarkupNesting, LimitedElementsAndExpressionsTogether) {
  // Built from the constant, so the expected message follows a change of the limit.
  const std::string too_deep = "markup nests more than " + std::to_string(kMaxMarkupNesting) + " levels deep";
  // Exactly at the limit parses; one more level fails at the line of its "<".
  const size_t limit = kMaxMarkupNesting;
  auto at_limit = parse_markup(repeated("<a>\n", limit) + repeated("</a>", limit));
  ASSERT_TRUE(at_limit.ok()) << at_limit.error().display();
  auto over = parse_markup(repeated("<a>\n", limit + 1) + repeated("</a>", limit + 1));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), (JsxParseError{too_deep, limit + 1}));
  // An element and an expression per level: the limit is reached halfway.
  auto mixed = parse_markup(repeated("<a>{ok && ", limit));
  ASSERT_FALSE(mixed.ok());
  EXPECT_EQ(mixed.error().message, too_deep);
  // A hundred thousand levels on one line are refused without exhausting the stack.
  for (std::string_view piece : {"<a>", "<a b={", "{<a>", "<>"}) {
    auto deep = parse_markup("<p>" + repeated(piece, 100000));
    ASSERT_FALSE(deep.ok()) << piece;
    EXPECT_EQ(deep.error(), (JsxParseError{too_deep, 1})) << piece;
  }
  // The scanners that only look for the end of a statement or group must enforce the same limit.
  // The leading "=" and, below, "(" put the first "<" where a value may begin; after a letter it
  // would count as less-than.
  const std::string statement_text = " = " + repeated("<a>", 100000);
  MarkupCursor statement(statement_text);
  auto stepped = next_statement(statement);
  ASSERT_FALSE(stepped.ok());
  EXPECT_EQ(stepped.error().message, too_deep);
  const std::string group_text = "(" + repeated("<a>", 100000);
  MarkupCursor group(group_text);
  auto balanced = read_balanced(group, '{', '}');
  ASSERT_FALSE(balanced.ok());
  EXPECT_EQ(balanced.error().message, too_deep);
}

}  // namespace
}  // namespace vevez::jsx
