// The node writer and the element dispatcher on small pages.
#include "jsx/emit_element.h"

#include <gtest/gtest.h>

#include <string>

#include "emit_harness.h"
#include "jsx/emit_children.h"

namespace vevez::jsx {
namespace {

using testing::Harness;

// The page's root node written at depth 0 with the scope of component App.
struct Written {
  // Copies taken after the write; the warnings are joined with a newline after each one.
  std::string out, decls, warnings;
};
// Takes the harness by reference because the caller prepares state, routes or a file name in it
// first. A parse or write failure is recorded without ending the test, so the returned text can be
// empty or partial and the comparison in the caller then fails as well.
Written write(Harness& h, std::string_view markup) {
  auto node = parse_markup(markup);
  EXPECT_TRUE(node.ok()) << markup;
  if (node.ok()) {
    auto status = emit_children(h.ctx, h.scope, *node, h.out, 0);
    EXPECT_TRUE(status.ok()) << markup << ": " << (status.ok() ? "" : status.error().message);
  }
  Written w{h.out, h.ctx.module_decls, ""};
  for (const std::string& warning : h.ctx.warnings) w.warnings += warning + "\n";
  return w;
}

// The count has to be changed together with the table. Lookup is case sensitive: `Div` is unknown,
// and the lowercase `link` is a refused tag, while `Link` with a capital is written as a link
// further down.
TEST(EmitElement, TagTableHolds108Tags) {
  EXPECT_EQ(tag_table_size(), 108u);
  EXPECT_EQ(tag_group("figcaption"), TagGroup::Text);
  EXPECT_EQ(tag_group("link"), TagGroup::NotAvailable);
  EXPECT_EQ(tag_group("Div"), TagGroup::Unknown);
}

TEST(EmitElement, BoxDirection) {
  struct Case {
    const char* classes;
    int direction;
  };
  // 1 stacks downwards and is the default; 0 lays children side by side. `flex-col` wins over
  // `flex` when both are present, and `flex-1` or `inline-flex` alone is enough for 0.
  const Case cases[] = {{"", 1},       {"flex", 0},        {"flex flex-col", 1}, {"flex-row", 0},
                        {"flex-1", 0}, {"inline-flex", 0}, {"p-4 gap-2", 1},     {"flex-col", 1}};
  for (const Case& k : cases) EXPECT_EQ(box_direction(k.classes), k.direction) << k.classes;
}

TEST(EmitElement, BoxesGridsAndScrollAreas) {
  struct Case {
    std::string markup, out;
  };
  // A grid call needs more than the word `grid`: the empty box without a column class gets none.
  // For the scrolling list, `h-64` gives the height 64 * 4 = 256; the overflow class is taken out
  // of the class text while `h-64` stays. A text element is not wrapped in a scroll area and keeps
  // its overflow class. An `option` outside a select writes nothing, and neither does `wbr`.
  const Case cases[] = {
      {"<div class=\"flex\"><p>a</p></div>",
       "int __w1 = begin_box(app, 0)\nadd_class(app, __w1, \"flex\")\n    int __w2 = add_label(app, "
       "\"a\")\nend_box(app)\n"},
      {"<div className=\"grid grid-cols-3\"><p>a</p></div>",
       "int __w1 = begin_box(app, 1)\nadd_class(app, __w1, \"grid grid-cols-3\")\nbegin_grid(app, 3)\n"
       "    int __w2 = add_label(app, \"a\")\nend_grid(app)\nend_box(app)\n"},
      {"<div class=\"grid\"></div>", "int __w1 = begin_box(app, 1)\nadd_class(app, __w1, \"grid\")\nend_box(app)\n"},
      {"<ul class=\"overflow-y-auto h-64\" title=\"t\"></ul>",
       "begin_scroll(app, 256)\n    int __w1 = begin_box(app, 1)\n    add_class(app, __w1, \"h-64\")\n"
       "    set_tooltip(app, __w1, \"t\")\n    end_box(app)\nend_scroll(app)\n"},
      {"<p class=\"overflow-auto\">x</p>",
       "int __w1 = add_label(app, \"x\")\nadd_class(app, __w1, \"overflow-auto\")\n"},
      {"<section><option>x</option></section>", "int __w1 = begin_box(app, 1)\nend_box(app)\n"},
      {"<section><br/><wbr/></section>",
       "int __w1 = begin_box(app, 1)\n    int __w2 = add_markup(app, \"\\n\")\nend_box(app)\n"},
  };
  for (const Case& k : cases) {
    // A new harness for each case makes the widget numbers start at 1 again.
    Harness h;
    EXPECT_EQ(write(h, k.markup).out, k.out) << k.markup;
  }
}

TEST(EmitElement, TextElementsInTheirThreeForms) {
  struct Case {
    std::string markup, out;
  };
  // Text and expressions alone give one label, with the literal `{"world"}` folded into the
  // string. Inline tags inside turn the whole element into one markup string, and a child that is
  // a widget of its own, such as a button or a nested list, turns it into a box. The classes of
  // the author come before those the tag brings, as in `x text-2xl font-bold`. `pre` keeps its
  // leading spaces.
  const Case cases[] = {
      {"<p>Hello {\"world\"} {name}</p>", "int __w1 = add_label(app, \"Hello world ${name}\")\n"},
      {"<h1 class=\"x\">T</h1>", "int __w1 = add_label(app, \"T\")\nadd_class(app, __w1, \"x text-2xl font-bold\")\n"},
      {"<b>B</b>", "int __w1 = add_label(app, \"B\")\nadd_class(app, __w1, \"font-bold\")\n"},
      {"<pre>  x</pre>", "int __w1 = add_label(app, \"  x\")\nadd_class(app, __w1, \"font-mono whitespace-pre\")\n"},
      {"<pre>a <b>b</b></pre>", "int __w1 = add_markup(app, \"a <b>b</b>\")\n"},
      {"<p>a <a href=\"/x\">go</a></p>",
       "int __w1 = add_markup(app, \"a <a href=\\\"/x\\\">go</a>\")\n"
       "__on(__w1, fun() : void { println(\"link: \" + link_uri(app)) })\n"},
      {"<p>a<button/></p>", "int __w1 = begin_box(app, 0)\n    int __w2 = add_label(app, \"a\")\n"},
      {"<li>a<ul></ul></li>",
       "int __w1 = begin_box(app, 1)\n    int __w2 = add_label(app, \"a\")\n    int __w3 = begin_box(app, 1)\n"
       "    end_box(app)\nend_box(app)\n"},
  };
  for (const Case& k : cases) {
    Harness h;
    Harness* hp = &h;
    std::string out;
    auto node = parse_markup(k.markup);
    ASSERT_TRUE(node.ok()) << k.markup;
    (void)emit_children(hp->ctx, hp->scope, *node, out, 0);
    // Only as much output as the case spells out is compared, so the button case can end after the
    // label and leave the button itself to other tests.
    EXPECT_EQ(out.substr(0, k.out.size()), k.out) << k.markup;
  }
}

TEST(EmitElement, MarkersFlowAndChildrenCalls) {
  Harness h;
  // A file name in the scope switches on the `//@` markers; the tests above leave it empty and get
  // none.
  h.scope.file = "app/page.vjsx";
  // The declared function type is what turns `{children}` into the call `children()` instead of a
  // label showing a value.
  h.local("children", "fun() : void");
  // Text lines are trimmed by the parser, so "Some" meets its <b>.
  Written w = write(h,
                    "<div>\n"
                    "  Some <b>bold</b> {count}\n"
                    "  <p>x</p>\n"
                    "  <i>alone</i>\n"
                    "  <p>y</p>\n"
                    "  <span>Menu</span>{children}\n"
                    "</div>");
  EXPECT_EQ(w.out,
            "//@ app/page.vjsx:1\n"
            "int __w1 = begin_box(app, 1)\n"
            "    int __w2 = add_markup(app, \"Some<b>bold</b> ${__esc(count)}\")\n"
            "    //@ app/page.vjsx:3\n"
            "    int __w3 = add_label(app, \"x\")\n"
            "    //@ app/page.vjsx:4\n"
            "    int __w4 = add_label(app, \"alone\")\n"
            "    add_class(app, __w4, \"italic\")\n"
            "    //@ app/page.vjsx:5\n"
            "    int __w5 = add_label(app, \"y\")\n"
            "    //@ app/page.vjsx:6\n"
            "    int __w6 = add_label(app, \"Menu\")\n"
            "    children()\n"
            "end_box(app)\n");
  Harness odd;
  odd.scope.file = "a\nb.vjsx";
  // The newline in the file name must be written as `\n`: a raw one would end the marker comment
  // and leave the rest of the name standing as code. The 16 characters are the marker line with
  // its line break.
  EXPECT_EQ(write(odd, "<div/>").out.substr(0, 16), "//@ a\\nb.vjsx:1\n");
}

TEST(EmitElement, RegionsAroundStateAndInPlaceOtherwise) {
  Harness h;
  // Only these two names are state. `ok` stays unknown to the scope, which is why the third
  // expression is written in place.
  h.state("show", "bool").state("items", "string[]");
  Written w = write(h, "<div>{show && <p>hi</p>}{items.map((item, i) => <p>{item}</p>)}{ok ? <b/> : <i/>}</div>");
  // The box and the closure have to live at module level, since the watch there outlasts a single
  // call of the function. The closure starts empty so that the watch has something to call before
  // App has run. The gap between `__rebuild3` and `__box5` is the label `__w4` inside the first
  // region: one counter serves all names.
  EXPECT_EQ(w.decls,
            "int __box2 = 0\nfun() : void __rebuild3 = fun() : void { }\nwatch (__App__show) { __rebuild3() }\n"
            "int __box5 = 0\nfun() : void __rebuild6 = fun() : void { }\nwatch (__App__items) { __rebuild6() }\n");
  // Each region opens and closes its box empty, assigns the closure and calls it once, so the
  // first fill and later rebuilds take the same path. Inside, the box is cleared before it is
  // entered again, or old children would remain. The loop yields only the item, so `i` is declared
  // before it and raised as its last step; the item type `string` comes from the declared
  // `string[]`.
  EXPECT_EQ(w.out,
            "int __w1 = begin_box(app, 1)\n"
            "    __box2 = begin_box(app, 1)\n"
            "    end_box(app)\n"
            "    __rebuild3 = fun() : void {\n"
            "        box_clear(app, __box2)\n"
            "        box_enter(app, __box2)\n"
            "        if (__App__show) {\n"
            "            int __w4 = add_label(app, \"hi\")\n"
            "        }\n"
            "        end_box(app)\n"
            "        __prune()\n"
            "    }\n"
            "    __rebuild3()\n"
            "    __box5 = begin_box(app, 1)\n"
            "    end_box(app)\n"
            "    __rebuild6 = fun() : void {\n"
            "        box_clear(app, __box5)\n"
            "        box_enter(app, __box5)\n"
            "        int i = 0\n"
            "        for (string item in __App__items) {\n"
            "            int __w7 = add_label(app, \"${item}\")\n"
            "            i = i + 1\n"
            "        }\n"
            "        end_box(app)\n"
            "        __prune()\n"
            "    }\n"
            "    __rebuild6()\n"
            "    if (ok) {\n"
            "        int __w8 = add_label(app, \"\")\n"
            "        add_class(app, __w8, \"font-bold\")\n"
            "    } else {\n"
            "        int __w9 = add_label(app, \"\")\n"
            "        add_class(app, __w9, \"italic\")\n"
            "    }\n"
            "end_box(app)\n");
}

TEST(EmitElement, UnknownTagsWarnAndRefusedTagsFail) {
  Harness h;
  Written w = write(h, "<div>\n\n\n\n\n\n<custom class=\"flex\"><p>x</p></custom></div>");
  EXPECT_EQ(w.warnings, "line 7: W0301: <custom> is not an HTML tag VeskNative maps; treated as <div>\n");
  EXPECT_NE(w.out.find("int __w2 = begin_box(app, 1)\n"), std::string::npos);
  struct Case {
    std::string markup;
    EmitError error;
  };
  // Errors about a tag carry its line, while those about an expression in braces carry 0. A `.map`
  // over an undeclared name is refused because the loop variable needs a written type.
  const Case cases[] = {
      {"<div>\n<td/></div>", {"<td> belongs inside a <table>", 2}},
      {"<video/>",
       {"<video> is not in this version: video/audio need std:media, canvas a drawing area, svg librsvg, iframe a "
        "WebView -- planned; a dialog is `alert`/`confirm` (std:ui) for now",
        1}},
      {"<link/>",
       {"<link> is not in this version: video/audio need std:media, canvas a drawing area, svg librsvg, "
        "iframe a WebView -- planned; a dialog is `alert`/`confirm` (std:ui) for now",
        1}},
      {"<div>{() => 1}</div>", {"a function cannot be a child; give it to an attribute like onClick", 0}},
      {"<div>{xs.map((x) => <p/>)}</div>",
       {"cannot tell what `xs` holds: `.map` needs an array declared with a type, like `string[] xs = []` or "
        "`useState<Todo[]>([])`",
        0}},
  };
  for (const Case& k : cases) {
    Harness e;
    auto node = parse_markup(k.markup);
    ASSERT_TRUE(node.ok()) << k.markup;
    auto status = emit_children(e.ctx, e.scope, *node, e.out, 0);
    ASSERT_FALSE(status.ok()) << k.markup;
    EXPECT_EQ(status.error(), k.error) << k.markup;
  }
}

TEST(IconsAndLinks, WrittenWithTheirChecks) {
  struct Case {
    std::string markup, out;
  };
  const Case cases[] = {
      {"<Icon name=\"go\" size=\"24\" />", "int __w1 = add_icon(app, \"go\", 24)\n"},
      {"<Icon icon=\"x\" name=\"y\" size={24.5} id=\"i\" />",
       "int __w1 = add_icon(app, \"y\", 16)\nset_name(app, __w1, \"i\")\n"},
      {"<Icon name=\"go\" size={s} />", "int __w1 = add_icon(app, \"go\", 16)\n"},
      {"<Link href=\"https://x.org/?q=\\\"1\\\"\">Site</Link>",
       "int __w1 = add_link(app, \"https://x.org/?q=\\\\\\\"1\\\\\\\"\", \"Site\")\nadd_class(app, __w1, \"link\")\n"},
      {"<a href=\"/about\" className=\"big\">About {n}</a>",
       "int __w1 = add_button(app, \"About ${n}\")\nadd_class(app, __w1, \"link big\")\n"
       "__on(__w1, fun() : void { __route_push(\"/about\") })\n"},
  };
  for (const Case& k : cases) {
    Harness h;
    EXPECT_EQ(write(h, k.markup).out, k.out) << k.markup;
  }
  Harness routed;
  // With this table filled, an internal path has to match an entry. The `/about` case above was
  // written without a table, so an empty one means no check.
  routed.ctx.routes = {{"/", "Page__root"}, {"/about", "Page__about"}};
  EXPECT_EQ(write(routed, "<Link href=\"/about\">A</Link>").out,
            "int __w1 = add_button(app, \"A\")\nadd_class(app, __w1, \"link\")\n"
            "__on(__w1, fun() : void { __route_push(\"/about\") })\n");
  struct Failure {
    std::string markup;
    EmitError error;
  };
  const Failure failures[] = {
      {"<Link href=\"/missing\">x</Link>", {"no page for href=\"/missing\"; the routes are: /, /about", 1}},
      {"<Link href=\"HTTP://x\">x</Link>", {"no page for href=\"HTTP://x\"; the routes are: /, /about", 1}},
      {"<Link>x</Link>", {"a link needs href=\"/route\"", 1}},
      {"<Link href=\"/\"><b>x</b></Link>",
       {"<b> inside a text element is not supported; put them side by side in a <div>", 1}},
      {"<Icon size=\"3\"/>", {"an Icon needs name=\"…\" (a theme icon: folder, mail-send-symbolic, edit-delete…)", 1}},
  };
  for (const Failure& k : failures) {
    auto node = parse_markup(k.markup);
    ASSERT_TRUE(node.ok());
    std::string out;
    // `routed` is reused here, so widget numbers run on from earlier writes; that does no harm,
    // because only the errors are compared.
    auto status = emit_children(routed.ctx, routed.scope, *node, out, 0);
    ASSERT_FALSE(status.ok()) << k.markup;
    EXPECT_EQ(status.error(), k.error) << k.markup;
  }
}

}  // namespace
}  // namespace vevez::jsx
