/*
 * Runs whole source texts through parse_module and checks the imports, the page metadata and the
 * ordered list of items, where a function is either taken apart as a component or kept as plain
 * code. must_parse supplies the parsed module and items flattens it to one string per item, so
 * that order, kind, line numbers and contents are compared in one step. Failing inputs go straight
 * to parse_module, and their message and line must both match.
 */
#include "jsx/module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dump.h"

namespace vevez::jsx {
namespace {

using testing::dump;
using testing::element_lines;
using Strings = std::vector<std::string>;

// On failure it records the error with the full text and returns an empty module, so the calling
// test goes on. Callers therefore assert the size or the presence of a value before they index or
// dereference it.
JsxModule must_parse(const std::string& text) {
  auto module = parse_module(text);
  EXPECT_TRUE(module.ok()) << (module.ok() ? "" : module.error().display()) << "\nin:\n" << text;
  return module.ok() ? std::move(module).value() : JsxModule{};
}

// Each item on one line: "code <text>" or
// "component Name(type name, ...) @line [default] {stmt @line; ...} => markup".
Strings items(const JsxModule& module) {
  Strings out;
  for (const JsxItem& item : module.items) {
    // get_if gives null for the other kind of item, which as<JsxComponent>() below then relies on.
    if (auto* code = item.get_if<JsxItem::Code>()) {
      out.push_back("code " + code->text);
      continue;
    }
    const JsxComponent& c = item.as<JsxComponent>();
    std::string line = "component " + c.name + "(";
    for (size_t i = 0; i < c.params.size(); ++i) line += (i ? ", " : "") + c.params[i].type + " " + c.params[i].name;
    line += ") @" + std::to_string(c.line) + (c.is_default ? " default" : "") + " {";
    for (size_t i = 0; i < c.stmts.size(); ++i) {
      // stmt_lines runs parallel to stmts: entry i holds the file line on which statement i
      // starts.
      line += (i ? "; " : "") + dump(c.stmts[i]) + " @" + std::to_string(c.stmt_lines[i]);
    }
    // An absent body is how `return null` is represented, which differs from a body holding an
    // empty fragment.
    line += "} => " + (c.body ? dump(*c.body) : std::string("none"));
    out.push_back(line);
  }
  return out;
}

TEST(ParseModule, EmptyFilesAndComments) {
  for (std::string text : {"", "  \n\t\n", "// only a comment\n/* and\n another */\n"}) {
    JsxModule module = must_parse(text);
    EXPECT_TRUE(module.imports.empty());
    EXPECT_FALSE(module.metadata);
    EXPECT_TRUE(module.items.empty());
  }
}

TEST(ParseModule, Imports) {
  // The third field keeps the import as written, without the ";", while the path loses its quotes.
  // The empty place between two commas is skipped, so `{ B, , C as D }` yields two names, and an
  // alias stays together as "C as D". The last row shows that no spaces are needed around the
  // braces or the quotes.
  JsxModule module = must_parse(
      "import \"./a.vjsx\"\n"
      "import A from './a.vjsx';\n"
      "import { B, , C as D } from \"std:ui\"\n"
      "import{E}from'e'\n");
  ASSERT_EQ(module.imports.size(), 4u);
  EXPECT_EQ(module.imports[0], (JsxImport{{}, "./a.vjsx", "import \"./a.vjsx\""}));
  EXPECT_EQ(module.imports[1], (JsxImport{{"A"}, "./a.vjsx", "import A from './a.vjsx'"}));
  EXPECT_EQ(module.imports[2], (JsxImport{{"B", "C as D"}, "std:ui", "import { B, , C as D } from \"std:ui\""}));
  EXPECT_EQ(module.imports[3], (JsxImport{{"E"}, "e", "import{E}from'e'"}));
  EXPECT_TRUE(module.items.empty());  // the ";" is an empty statement, dropped
}

TEST(ParseModule, Metadata) {
  // `w` and `h` are accepted for width and height, and a leading plus sign is allowed, so +14 is
  // stored as 14. The expected value lists the font size before the theme, unlike the source.
  JsxModule module =
      must_parse("export const metadata = { title: 'A', w: 800, h: 600, theme: \"dark\", fontSize: +14 }");
  ASSERT_TRUE(module.metadata);
  EXPECT_EQ(*module.metadata, (PageMetadata{"A", 800, 600, 14, "dark"}));
  // Present but empty is not the same as none.
  JsxModule empty = must_parse("export const metadata = {}");
  ASSERT_TRUE(empty.metadata);
  EXPECT_EQ(*empty.metadata, PageMetadata{});
  // A later constant replaces the earlier one whole; a key given twice keeps its last value.
  JsxModule twice = must_parse(
      "export const metadata = { title: \"first\", height: 1 }\n"
      "export const metadata = { width: -5, font_size: 9, fontSize: 10, title: \"'q'\" };\n");
  ASSERT_TRUE(twice.metadata);
  // The height of 1 from the first constant is gone, not merged. font_size and fontSize set the
  // same field, so 10 replaces 9, and both layers of quotes come off the title. Metadata never
  // shows up among the items.
  EXPECT_EQ(*twice.metadata, (PageMetadata{"q", -5, std::nullopt, 10, std::nullopt}));
  EXPECT_TRUE(twice.items.empty());
}

TEST(ParseModule, ComponentsAndCode) {
  // The kind of item depends on what the function returns at its own level. X returns (a) first
  // and stays code despite the later <p/>, while Two returns markup twice and keeps the last,
  // <b/>. The final rows guard the keywords: `funny` and `function` merely start with `fun`, and
  // `default` without `export` is ordinary code.
  JsxModule module = must_parse(
      "struct Todo {\n    string title\n}\n"
      "fun Card(string title, ui children) { return <div>{title}</div> }\n"
      "export default fun sum(int a, ui b) { return a }\n"
      "fun only(ui b) { return 0 }\n"
      "export default fun Page() {\n    return null\n}\n"
      "export fun Two() {\n    return <a/>\n    return (\n        <b/>\n    )\n}\n"
      "fun X() { return (a); return <p/> }\n"
      // A `return (` inside braces belongs to a lambda or a local function.
      "fun Ticker() { useEffect(() => { return () => stop() }, []); fun f() : int { return (1) }; return <p/> }\n"
      "export const X = 1\n"
      "default fun y() {}\n"
      "function z() {}\n"
      "funny = 2\n"
      "export let w = 3\n");
  EXPECT_EQ(items(module),
            (Strings{
                "code struct Todo {\n    string title\n}",
                "component Card(string title, fun() : void children) @4 {} => <div>{code title}</div>",
                "code export fun sum(int a, fun() : void b) { return a }",
                "code fun only(ui b) { return 0 }",
                "component Page() @7 default {} => none",
                "component Two() @10 {} => <b/>",
                "code fun X() { return (a); return <p/> }",
                "component Ticker() @17 {effect  | stop() | [] @17; fun f () int | return (1) @17} => <p/>",
                "code export const X = 1",
                "code default fun y() {}",
                "code function z() {}",
                "code funny = 2",
                "code export let w = 3",
            }));
}

TEST(ParseModule, ComponentStatementsWithTheirFileLines) {
  JsxModule module = must_parse(
      "\n"
      "fun Counter(int start) : void {\n"
      "    const [count, setCount] = useState(0)\n"
      "    useEffect(() => {\n"
      "        tick()\n"
      "    }, [count]); int x = 1\n"
      "    // a comment\n"
      "    useWindow(open,\n"
      "        <Settings/>)\n"
      "    return (<div>\n"
      "        <p>{count}</p>\n"
      "    </div>)\n"
      "}\n");
  ASSERT_EQ(module.items.size(), 1u);
  EXPECT_EQ(
      items(module)[0],
      "component Counter(int start) @2 {state int count | setCount | 0 @3; effect tick() | - | [count] @4; "
      "const int x | 1 @6; window open | \"\" | 480 | 360 | - | <Settings/> @8} => <div><p>{code count}</p></div>");
  const JsxComponent& c = module.items[0].as<JsxComponent>();
  EXPECT_EQ(element_lines(*c.body), "div:10 p:11");
  EXPECT_EQ(element_lines(c.stmts[3].as<JsxStmt::UseWindow>().markup), "Settings:9");
}

// Markup written right after `return`, as components are written, is
// stepped over as markup when the body is cut out: its apostrophes, "//" and
// "}" stay text.
TEST(ParseModule, MarkupAfterABareReturn) {
  JsxModule module = must_parse(
      "fun Help() {\n"
      "    return <p>Don't panic: see http://example.org/ } or {\"}\"}</p>\n"
      "}\n"
      "fun After() { return <i/> }\n");
  EXPECT_EQ(items(module),
            (Strings{
                "component Help() @1 {} => <p>\"Don't panic: see http://example.org/ } or \"{code \"}\"}</p>",
                "component After() @4 {} => <i/>",
            }));
}

TEST(ParseModule, Failures) {
  struct Case {
    std::string text;
    JsxParseError error;
  };
  const Case cases[] = {
      {"import {A} 'x'", {"expected `from` after the import list", 1}},
      {"import A\n'x'", {"expected `from`", 2}},
      {"import * as X from 'x'", {"expected a path in quotes", 1}},
      {"import A from x", {"expected a path in quotes", 1}},
      {"import 'open", {"unterminated string", 1}},
      {"fun (a) {}", {"expected a function name", 1}},
      {"fun f\n{}", {"expected `(`", 2}},
      {"fun f(a\n", {"missing `)`", 2}},
      {"fun f() : int\n\n", {"expected `{`", 3}},
      {"fun f() x", {"expected `{`", 1}},
      {"fun f() {\n", {"missing `}`", 2}},
      {"export const metadata {", {"expected `=`", 1}},
      {"export const metadata =\n 5", {"expected `{`", 2}},
      {"\nexport const metadata = {\n  title\n}", {"metadata: `title` is not `key: value`", 2}},
      {"export const metadata = { colour: 1 }",
       {"metadata: unknown key `colour` (title, width, height, theme, fontSize)", 1}},
      {"export const metadata = { width: \"800\" }", {"metadata: `width` needs a number, got `\"800\"`", 1}},
      {"export const metadata = { h: 99999999999999999999 }",
       {"metadata: `h` needs a number, got `99999999999999999999`", 1}},
      {"export const metadata = { w: 1.5 }", {"metadata: `w` needs a number, got `1.5`", 1}},
      {"export const metadata = { w: +-1 }", {"metadata: `w` needs a number, got `+-1`", 1}},
      {"\nfun C(int[]) { return <a/> }", {"parameter `int[]` needs a name", 2}},
      {"fun C(title) { return <a/> }",
       {"parameter `title` needs a type -- `string title`, or `ui title` for markup", 1}},
      {"fun C() {\n    return <a/>\n    return 5\n}",
       {"a component returns markup: `return (<div>…</div>)` or `return null`", 3}},
      {"fun C() {\n    return <a/>\n    return (\n  5)\n}",
       {"a component returns markup: `return (<div>…</div>)` or `return null`", 4}},
      {"fun C() { return (<a/> x) }", {"expected `)`", 1}},
      {"fun C() {\n    const [a] = useState(\n        0)\n    return <a/>\n}",
       {"useState: `const [name, setName] = useState(…)`", 2}},
      {"fun C() {\n\n    return <div>\n    </p>\n}", {"<div> closed by </p>", 4}},
      {"fun C() {\n    useWindow(open,\n        <p/>, { size: 1 })\n    return <a/>\n}",
       {"useWindow: unknown option `size` (title, width, height, name)", 2}},
      {"x = 'open\n", {"unterminated string", 2}},
  };
  for (const Case& k : cases) {
    auto module = parse_module(k.text);
    // Ends the test at the first text that parses, since there would be no error to compare.
    ASSERT_FALSE(module.ok()) << k.text;
    EXPECT_EQ(module.error(), k.error) << k.text;
  }
}

}  // namespace
}  // namespace vevez::jsx
