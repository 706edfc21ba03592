// The shared writers on one element each, through a hand-built context and
// scope: the generated lines, the module-level lines and the std:ui names.
#include <gtest/gtest.h>

#include <string>

#include "emit_harness.h"
#include "jsx/emit_attrs.h"
#include "jsx/emit_children.h"
#include "jsx/emit_inline.h"
#include "jsx/emit_services.h"
#include "jsx/emit_values.h"

namespace vevez::jsx {
namespace {

using testing::element;
using testing::Harness;

// A setter is watched only if its expression reads state. The same harness serves all three calls,
// so the counter shows which of them took numbers for new names.
TEST(BoundSetter, DirectWhenNothingReactiveElseWatched) {
  Harness h;
  h.state("count").local("n", "int");
  // The name n is local, so one direct call is enough. Indentation is counted in steps of four
  // blanks, so 2 gives eight.
  ASSERT_TRUE(emit_bound_setter(h.ctx, h.scope, "__w1", "n + 1", "set_value", h.out, 2).ok());
  EXPECT_EQ(h.out, "        set_value(app, __w1, n + 1)\n");
  EXPECT_EQ(h.ctx.module_decls, "");

  h.out.clear();
  ASSERT_TRUE(emit_bound_setter(h.ctx, h.scope, "__w1", "count * n", "set_value", h.out, 1).ok());
  // Only count is watched, since n is no state. The handle and the function are declared at module
  // level because the watch stands there too, outside the code that creates the widget.
  EXPECT_EQ(h.ctx.module_decls,
            "int __wid2 = 0\n"
            "fun() : void __upd1 = fun() : void { }\n"
            "watch (__App__count) { __upd1() }\n");
  // The handle must be set before the update function runs, and the closing call gives the widget
  // its first value.
  EXPECT_EQ(h.out,
            "    __wid2 = __w1\n"
            "    __upd1 = fun() : void { set_value(app, __wid2, __App__count * n) }\n"
            "    __upd1()\n");

  h.out.clear();
  // Inside a region even state is written directly, with no update function of its own.
  h.scope.in_region = true;
  ASSERT_TRUE(emit_bound_setter(h.ctx, h.scope, "__w9", "count", "set_value", h.out, 0).ok());
  EXPECT_EQ(h.out, "set_value(app, __w9, __App__count)\n");
  // The counter still stands at 2, so the region call declared nothing.
  EXPECT_EQ(h.ctx.counter, 2u);
}

// The label is created with its text already in place, so running the update at once would only
// set the same text again. The watch covers later changes.
TEST(TextWidget, ABoundLabelIsWatchedButNotUpdatedAtOnce) {
  Harness h;
  h.state("count").state("name", "string");
  JsxNode::Element p = element("<p class=\"text-lg\" name=\"total\">x</p>");
  ASSERT_TRUE(
      emit_text_widget(h.ctx, h.scope, "add_label", "\"${name}: ${count} ${name}\"", p.attrs, {}, h.out, 1).ok());
  // The state is listed in the order of first use, and name only once although the text reads it
  // twice.
  EXPECT_EQ(h.ctx.module_decls,
            "int __wid3 = 0\n"
            "fun() : void __upd2 = fun() : void { }\n"
            "watch (__App__name, __App__count) { __upd2() }\n");
  // Creation comes first and binds the widget's name; the binding follows, then the class and the
  // name attribute, which both refer to __w1.
  EXPECT_EQ(
      h.out,
      "    int __w1 = add_label(app, \"${__App__name}: ${__App__count} ${__App__name}\")\n"
      "    __wid3 = __w1\n"
      "    __upd2 = fun() : void { set_widget_text(app, __wid3, \"${__App__name}: ${__App__count} ${__App__name}\") }\n"
      "    add_class(app, __w1, \"text-lg\")\n"
      "    set_name(app, __w1, \"total\")\n");
  // The context collects every std:ui function the lines call, so that the module can import them.
  EXPECT_EQ(h.ui_names(), "add_class add_label set_name set_widget_text");
}

// Menu and click arrive through the same callback, so they are told apart inside it: the menu
// event has its own branch, and the click is what remains in the else.
TEST(TextWidget, AButtonCarriesItsMenuAndClickInOneRegistration) {
  Harness h;
  h.state("count");
  JsxNode::Element b = element(
      "<button onClick={() => count = count + 1} onContextMenu={[[\"Reset\", () => count = 0], [\"Say "
      "\\\"hi\\\"\\\\\", "
      "greet]]} title=\"Add\">+</button>");
  // The class is passed in beside the element's own attributes and is written like one of them.
  ASSERT_TRUE(emit_text_widget(h.ctx, h.scope, "add_button", "\"+\"", b.attrs, {{"class", "btn"}}, h.out, 1).ok());
  // All menu labels travel in one string, parted by tabs, and the choice comes back as an index.
  // An arrow function is written out and called on the spot, while a plain name such as greet is
  // just called.
  EXPECT_EQ(h.out,
            "    int __w1 = add_button(app, \"+\")\n"
            "    add_class(app, __w1, \"btn\")\n"
            "    set_tooltip(app, __w1, \"Add\")\n"
            "    context_menu(app, __w1, \"Reset\tSay \\\\\\\"hi\\\\\\\"\\\\\\\\\")\n"
            "    __on(__w1, fun() : void { int __d = poll_detail(app)\n"
            "        if (__d == EV_MENU()) { int __c = menu_choice(app)\n"
            "        if (__c == 0) { fun() : void { __App__count = 0 }() }\n"
            "        else if (__c == 1) { greet() } }\n"
            "        else { fun() : void { __App__count = __App__count + 1 }() } })\n");
  EXPECT_EQ(h.ui_names(), "EV_MENU add_button add_class context_menu menu_choice poll_detail set_tooltip");
  ASSERT_EQ(h.ctx.warnings.size(), 1u);  // "btn" is no utility
}

TEST(ClickHandlers, RegistrationShapes) {
  struct Case {
    std::string markup, out;
  };
  // A handler given by name is registered as it stands, and an arrow function keeps its parameters
  // with the type auto. With a menu but no click there is no else branch, and an element with
  // neither writes nothing at all.
  const Case cases[] = {
      {"<b onClick={save} />", "__on(__w1, save)\n"},
      {"<b onClick={(a, b) => f(a)} />", "__on(__w1, fun(auto a, auto b) : void { f(a) })\n"},
      {"<b onContextMenu={[[\"Only\", () => f()]]} />",
       "context_menu(app, __w1, \"Only\")\n"
       "__on(__w1, fun() : void { int __d = poll_detail(app)\n"
       "    if (__d == EV_MENU()) { int __c = menu_choice(app)\n"
       "    if (__c == 0) { fun() : void { f() }() } } })\n"},
      // An item without a handler keeps its index; a tab or line break in a
      // label would split it in two, so it becomes a blank.
      {"<b onContextMenu={[[\"A\tB\n\"], [\"C\", g]]} />",
       "context_menu(app, __w1, \"A B \tC\")\n"
       "__on(__w1, fun() : void { int __d = poll_detail(app)\n"
       "    if (__d == EV_MENU()) { int __c = menu_choice(app)\n"
       "    if (__c == 1) { g() } } })\n"},
      {"<b title=\"none\" />", ""},
  };
  for (const Case& k : cases) {
    Harness h;
    JsxNode::Element e = element(k.markup);
    ASSERT_TRUE(emit_click_handlers(h.ctx, h.scope, "__w1", e.attrs, h.out, 0).ok()) << k.markup;
    EXPECT_EQ(h.out, k.out) << k.markup;
  }
}

TEST(ClickHandlers, Errors) {
  struct Case {
    std::string markup;
    EmitError error;
  };
  const Case cases[] = {
      {"<b onClick=\"save\" />",
       {"`\"save\"` is a string; a handler is a function: onClick={() => …} or onClick={save}", 0}},
      {"<b onClick={() => <i/>} />", {"a handler cannot return markup", 0}},
      {"<b onClick={a && <i/>} />", {"a handler is a function: onClick={() => …}", 0}},
      {"<b onContextMenu=\"[]\" />", {"onContextMenu={[[\"Label\", () => …], …]}", 0}},
      {"<b onContextMenu={open} />", {"menu items are `[[\"Label\", () => …], …]`", 0}},
      {"<b onContextMenu={[[\"A\", f()]]} />", {"a handler is `() => …`, got `f()`", 0}},
  };
  for (const Case& k : cases) {
    // A fresh harness for each case keeps counters, warnings and output from running into the next
    // one.
    Harness h;
    JsxNode::Element e = element(k.markup);
    auto status = emit_click_handlers(h.ctx, h.scope, "__w1", e.attrs, h.out, 0);
    ASSERT_FALSE(status.ok()) << k.markup;
    EXPECT_EQ(status.error(), k.error) << k.markup;
  }
}

TEST(CommonAttrs, OrderOfTheAttributes) {
  Harness h;
  h.state("busy", "bool");
  // The attributes are deliberately out of order: disabled comes first here but is written after
  // the event registration, so the order of the output is that of the writer and not of the
  // markup.
  JsxNode::Element e = element(
      "<div disabled={busy} autoFocus={false} hidden name={\"n\" + id} title=\"Tip\" hidden=\"yes\" "
      "onContextMenu={[[\"Copy\", copy]]} onDropText={(t) => paste(t)} />");
  // The class text arrives as an argument and is trimmed at both ends, while the blanks inside it
  // stay and its quotes are escaped.
  ASSERT_TRUE(emit_common_attrs(h.ctx, h.scope, "__w1", e.attrs, "  p-4  \"x\" ", std::nullopt, h.out, 1).ok());
  // Menu and drop share one registration, and the drop branch checks for text before it reads any,
  // because onDropText is not meant for files. The bare and the quoted hidden together hide the
  // widget once. Disabled is turned round, since the call sets whether the widget is enabled.
  EXPECT_EQ(h.out,
            "    add_class(app, __w1, \"p-4  \\\"x\\\"\")\n"
            "    set_name(app, __w1, \"n\" + id)\n"
            "    set_tooltip(app, __w1, \"Tip\")\n"
            "    context_menu(app, __w1, \"Copy\")\n"
            "    watch_drop(app, __w1)\n"
            "    __on(__w1, fun() : void { int __d = poll_detail(app)\n"
            "        if (__d == EV_MENU()) { int __c = menu_choice(app)\n"
            "        if (__c == 0) { copy() } }\n"
            "        else if (__d == EV_DROP()) { if (!drop_is_files(app)) { string t = drop_text(app)\n"
            "        paste(t) } } })\n"
            "    __wid2 = __w1\n"
            "    __upd1 = fun() : void { set_enabled(app, __wid2, __not_to_int(__App__busy)) }\n"
            "    __upd1()\n"
            "    set_focus(app, __w1)\n"
            "    set_visible(app, __w1, 0)\n");
  // Of everything on this element only busy is state, so there is a single watch.
  EXPECT_EQ(h.ctx.module_decls,
            "int __wid2 = 0\nfun() : void __upd1 = fun() : void { }\nwatch (__App__busy) { __upd1() }\n");
  // The check sees the class text as written: `"x"` is one unknown class.
  ASSERT_EQ(h.ctx.warnings.size(), 1u);
  EXPECT_NE(h.ctx.warnings[0].find("`\"x\"`"), std::string::npos);
}

TEST(CommonAttrs, WhatEachAttributeWrites) {
  struct Case {
    std::string markup, classes;
    std::optional<std::string> name;
    std::string out;
  };
  // Class text of blanks alone writes nothing, and a name passed by the caller beats the
  // attribute. A number in braces is quoted like text. When a click or change handler is present,
  // menu and drop write nothing here, because the writer of that handler puts them into its own
  // registration; a second one would replace the first. An onDrop handler runs only if the drop
  // holds files.
  const Case cases[] = {
      {"<i />", "   ", std::nullopt, ""},
      {"<i name=\"a\\\"b\" />", "", std::nullopt, "set_name(app, __w1, \"a\\\\\\\"b\")\n"},
      {"<i name=\"attr\" />", "", "given", "set_name(app, __w1, \"given\")\n"},
      {"<i title={tip} />", "", std::nullopt, ""},
      {"<i title={42} />", "", std::nullopt, "set_tooltip(app, __w1, \"42\")\n"},
      {"<i title=\"Use ${x}\" />", "", std::nullopt, "set_tooltip(app, __w1, \"Use ${\"$\"}{x}\")\n"},
      {"<i hidden={open} hidden />", "", std::nullopt,
       "set_visible(app, __w1, __not_to_int(open))\nset_visible(app, __w1, 0)\n"},
      {"<i onContextMenu={[[\"A\", f]]} onClick={g} />", "", std::nullopt, ""},
      {"<i onDrop={(f) => add(f)} onChange={g} />", "", std::nullopt, ""},
      {"<i onDrop={(f) => add(f)} />", "", std::nullopt,
       "watch_drop(app, __w1)\n"
       "__on(__w1, fun() : void { int __d = poll_detail(app)\n"
       "    if (__d == EV_DROP()) { if (drop_is_files(app)) { string[] f = drop_files(app)\n"
       "    add(f) } } })\n"},
  };
  for (const Case& k : cases) {
    Harness h;
    JsxNode::Element e = element(k.markup);
    ASSERT_TRUE(emit_common_attrs(h.ctx, h.scope, "__w1", e.attrs, k.classes, k.name, h.out, 0).ok()) << k.markup;
    EXPECT_EQ(h.out, k.out) << k.markup;
    // None of the cases uses an unknown class, so a warning here would come from some other
    // attribute.
    EXPECT_TRUE(h.ctx.warnings.empty()) << k.markup;
  }
}

// The same label is written twice, and only the routes in the context differ. With routes a link
// pushes its address; without any there is nowhere to go, and the address is printed.
TEST(MarkupLabel, LinksPushRoutesOnlyInAnAppWithRoutes) {
  for (bool routes : {false, true}) {
    Harness h;
    h.state("n");
    // One entry is enough, as the writer only needs to see that the app has routes.
    if (routes) h.ctx.routes = {{"/", "Page__root"}};
    ASSERT_TRUE(
        emit_markup_label(h.ctx, h.scope, "\"<a href=\\\"/x\\\">${__esc(n)}</a>\"", {}, "", true, h.out, 0).ok());
    std::string push = routes ? "__route_push(link_uri(app))" : "println(\"link: \" + link_uri(app))";
    // The state inside the interpolation is renamed while the link around it stays untouched. As
    // with a plain label, the update is assigned but not run at once.
    EXPECT_EQ(h.out,
              "int __w1 = add_markup(app, \"<a href=\\\"/x\\\">${__esc(__App__n)}</a>\")\n"
              "__wid3 = __w1\n"
              "__upd2 = fun() : void { set_markup(app, __wid3, \"<a href=\\\"/x\\\">${__esc(__App__n)}</a>\") }\n"
              "__on(__w1, fun() : void { " +
                  push + " })\n");
    // Neither println nor __route_push is a std:ui name, so this list is the same in both rounds.
    EXPECT_EQ(h.ui_names(), "add_markup link_uri set_markup");
  }
}

TEST(ValueAttr, LiteralOnceExpressionBound) {
  struct Case {
    std::string markup, out;
  };
  // Quoted text, a string in braces and a number in braces all end up as a quoted literal, set
  // once. The name label is no state and is set once as an expression; text is state and gets a
  // watched update. Without a value attribute nothing is written.
  const Case cases[] = {
      {"<input value=\"a\\\"b\" />", "set_widget_text(app, __w1, \"a\\\\\\\"b\")\n"},
      {"<input value={\"quoted\"} />", "set_widget_text(app, __w1, \"quoted\")\n"},
      {"<input value={-1.5e3} />", "set_widget_text(app, __w1, \"-1.5e3\")\n"},
      {"<input value={label} />", "set_widget_text(app, __w1, label)\n"},
      {"<input value={text} />",
       "__wid2 = __w1\n__upd1 = fun() : void { set_widget_text(app, __wid2, __App__text) }\n__upd1()\n"},
      {"<input />", ""},
  };
  for (const Case& k : cases) {
    Harness h;
    h.state("text", "string");
    JsxNode::Element e = element(k.markup);
    ASSERT_TRUE(emit_value_attr(h.ctx, h.scope, "__w1", e.attrs, h.out, 0).ok()) << k.markup;
    EXPECT_EQ(h.out, k.out) << k.markup;
  }
}

TEST(ValueEvents, PlainPathAndOneDispatch) {
  struct Case {
    std::string markup, type, getter, out;
  };
  // One change handler is registered directly; a second event, or a submit, needs poll_detail to
  // tell events apart. A parameter becomes a local variable of the given type, filled through the
  // getter, and a bool is compared with 1 because the getter returns a number. Keys and drops must
  // also be switched on, by watch_keys and watch_drop, before the registration.
  const Case cases[] = {
      {"<input onChange={(on) => log(on)} />", "bool", "get_checked",
       "__on(__w1, fun() : void { bool on = get_checked(app, __w1) == 1\n    log(on) })\n"},
      {"<input onChange={refresh} />", "string", "get_text", "__on(__w1, refresh)\n"},
      {"<input onInput={setName} />", "string", "get_text",
       "__on(__w1, fun() : void { setName(get_text(app, __w1)) })\n"},
      {"<input onChange={(v) => { text = v }} onKeyDown={(k) => key(k)} />", "string", "get_text",
       "watch_keys(app, __w1)\n"
       "__on(__w1, fun() : void { int __d = poll_detail(app)\n"
       "    if (__d == EV_CHANGE()) { string v = get_text(app, __w1)\n"
       "    __App__text = v }\n"
       "    else if (__d == EV_KEY()) { string k = key_name(app)\n"
       "    key(k) } })\n"},
      {"<input onSubmit={send} />", "string", "get_text",
       "__on(__w1, fun() : void { int __d = poll_detail(app)\n    if (__d == EV_ACTIVATE()) { send(get_text(app, "
       "__w1)) } })\n"},
      {"<input onChange={f} onDrop={take} />", "string", "get_text",
       "watch_drop(app, __w1)\n"
       "__on(__w1, fun() : void { int __d = poll_detail(app)\n"
       "    if (__d == EV_CHANGE()) { f(get_text(app, __w1)) }\n"
       "    else if (__d == EV_DROP()) { if (drop_is_files(app)) { take(drop_files(app)) } } })\n"},
      // Drops alone are the common attributes' registration.
      {"<input onDrop={take} />", "string", "get_text", ""},
      {"<input value=\"x\" />", "string", "get_text", ""},
  };
  for (const Case& k : cases) {
    Harness h;
    // The declared types decide how a named handler is called: refresh takes nothing and is
    // registered as it is, while setName takes a string and is wrapped so that it gets the current
    // text. A name of unknown type, such as send or f, is given the value too.
    h.state("text", "string").local("refresh", "fun() : void").local("setName", "fun(string) : void");
    JsxNode::Element e = element(k.markup);
    ASSERT_TRUE(emit_value_events(h.ctx, h.scope, "__w1", e.attrs, k.type, k.getter, h.out, 0).ok()) << k.markup;
    EXPECT_EQ(h.out, k.out) << k.markup;
  }
  Harness h;
  for (const char* markup : {"<input onChange=\"f\" />", "<input onChange={() => <b/>} />"}) {
    auto status = emit_value_events(h.ctx, h.scope, "__w1", element(markup).attrs, "string", "get_text", h.out, 0);
    ASSERT_FALSE(status.ok()) << markup;
    // The first nine characters are enough to show that the message names the attribute at fault.
    EXPECT_EQ(status.error().message.substr(0, 9), "onChange ") << markup;
  }
}

TEST(InlineText, MarkupOfARun) {
  struct Case {
    std::string markup, literal;
  };
  // Text is decoded first and escaped again for markup, so an ampersand entity comes out as it
  // went in, while a non-breaking space becomes its two bytes. An expression is escaped at run
  // time; a simple string in braces is folded in at once, but one with escapes stays an
  // expression. A br becomes a line break and loses its content, wbr vanishes, and a span without
  // a class leaves only its text. The C++ literal after the bytes c2 a0 is split because the b
  // would otherwise be read as a further hex digit.
  const Case cases[] = {
      {"<p>Fish &amp; \"chips\"</p>", "\"Fish &amp; \\\"chips\\\"\""},
      {"<p>a&nbsp;b &lt;</p>",
       "\"a\xc2\xa0"
       "b &lt;\""},
      {"<p>Hi {name}!</p>", "\"Hi ${__esc(name)}!\""},
      {"<p>{\"a < b\"}</p>", "\"a &lt; b\""},
      {"<p>{\"say \\\"x\\\"\"}</p>", "\"${__esc(\"say \\\"x\\\"\")}\""},
      // A "$" before an interpolation, and entities that decode to one, stay text.
      {"<p>Costs ${total} &#36;&#123;user&#125;</p>", "\"Costs ${\"$\"}${__esc(total)} ${\"$\"}{user}\""},
      {"<p><b class=\"text-red-500\">B</b><mark>M</mark></p>",
       "\"<span class=\\\"text-red-500\\\"><b>B</b></span><span background=\\\"#fef08a\\\" "
       "foreground=\\\"#1f2937\\\">M</span>\""},
      {"<p><a>x</a><a href=\"/u?a=1&b=2\">y</a><br>gone</br><wbr/><span>s</span></p>",
       "\"<a href=\\\"\\\">x</a><a href=\\\"/u?a=1&amp;b=2\\\">y</a>\\ns\""},
  };
  for (const Case& k : cases) {
    Harness h;
    JsxNode::Element p = element(k.markup);
    auto literal = inline_markup_literal(h.ctx, p.children, p.line);
    ASSERT_TRUE(literal.ok()) << k.markup;
    EXPECT_EQ(*literal, k.literal) << k.markup;
  }
  Harness h;
  JsxNode::Element p = element("<p>x {count}</p>");
  // Interpolating an expression is what requires the escape function, so it must be among the
  // collected names.
  ASSERT_TRUE(inline_markup_literal(h.ctx, p.children, 1).ok());
  EXPECT_EQ(h.ui_names(), "markup_escape");
}

TEST(InlineText, WhatCannotGoInsideText) {
  struct Case {
    std::string markup;
    EmitError error;
  };
  const Case cases[] = {
      {"<p>\n\n  <div>x</div></p>", {"<div> cannot go inside text; put it beside the text in a <div>", 3}},
      {"<p><b>\n<button/></b></p>", {"<button> cannot go inside text; put it beside the text in a <div>", 2}},
      {"<p>{() => f()}</p>",
       {"only text, `{expr}` and inline tags (<b>, <i>, <a>, <code>, <span>…) can go inside a text element", 9}},
      {"<p>{ok && <b/>}</p>",
       {"only text, `{expr}` and inline tags (<b>, <i>, <a>, <code>, <span>…) can go inside a text element", 9}},
      {"<p><>x</></p>", {"a fragment inside a text element is not supported", 9}},
  };
  for (const Case& k : cases) {
    Harness h;
    JsxNode::Element p = element(k.markup);
    // The 9 matches no line of the markup, so an error carrying it must have taken it from the
    // caller.
    auto literal = inline_markup_literal(h.ctx, p.children, 9);
    ASSERT_FALSE(literal.ok()) << k.markup;
    EXPECT_EQ(literal.error(), k.error) << k.markup;
  }
}

}  // namespace
}  // namespace vevez::jsx

namespace vevez::jsx {
namespace {

// The dispatcher runs only the last registration of a widget: every widget
// gets exactly one, holding its menu and drop branches beside its own.
TEST(OneRegistration, MenusAndDropsJoinTheWidgetsOwnEvents) {
  auto registrations = [](const std::string& out) {
    size_t n = 0;
    // Each search starts one character after the last hit, so the loop moves on and ends when no
    // further registration is found.
    for (size_t at = out.find("__on("); at != std::string::npos; at = out.find("__on(", at + 1)) ++n;
    return n;
  };
  struct Case {
    std::string markup, out;
  };
  // A widget's own event keeps its place and the others join it. For buttons, links and text with
  // links the own action is the final else, reached by any event that is no menu or drop. Entries
  // name each event in a branch instead. A submit button without a click handler has nothing to
  // put in an else, so it has none.
  const Case cases[] = {
      {"<button onClick={f} onDrop={g}>B</button>",
       "int __w1 = add_button(app, \"B\")\n"
       "watch_drop(app, __w1)\n"
       "__on(__w1, fun() : void { int __d = poll_detail(app)\n"
       "    if (__d == EV_DROP()) { if (drop_is_files(app)) { g(drop_files(app)) } }\n"
       "    else { f() } })\n"},
      {"<input onChange={f} onContextMenu={[[\"A\", g]]} />",
       "int __w1 = add_entry(app, \"\")\n"
       "context_menu(app, __w1, \"A\")\n"
       "__on(__w1, fun() : void { int __d = poll_detail(app)\n"
       "    if (__d == EV_CHANGE()) { f(get_text(app, __w1)) }\n"
       "    else if (__d == EV_MENU()) { int __c = menu_choice(app)\n"
       "    if (__c == 0) { g() } } })\n"},
      {"<input onDrop={take} onContextMenu={[[\"A\", g]]} />",
       "int __w1 = add_entry(app, \"\")\n"
       "context_menu(app, __w1, \"A\")\n"
       "watch_drop(app, __w1)\n"
       "__on(__w1, fun() : void { int __d = poll_detail(app)\n"
       "    if (__d == EV_MENU()) { int __c = menu_choice(app)\n"
       "    if (__c == 0) { g() } }\n"
       "    else if (__d == EV_DROP()) { if (drop_is_files(app)) { take(drop_files(app)) } } })\n"},
      {"<Link href=\"/x\" onContextMenu={[[\"A\", g]]}>x</Link>",
       "int __w1 = add_button(app, \"x\")\n"
       "add_class(app, __w1, \"link\")\n"
       "context_menu(app, __w1, \"A\")\n"
       "__on(__w1, fun() : void { int __d = poll_detail(app)\n"
       "    if (__d == EV_MENU()) { int __c = menu_choice(app)\n"
       "    if (__c == 0) { g() } }\n"
       "    else { __route_push(\"/x\") } })\n"},
      {"<input type=\"submit\" onContextMenu={[[\"A\", g]]} />",
       "int __w1 = add_button(app, \"Submit\")\n"
       "context_menu(app, __w1, \"A\")\n"
       "__on(__w1, fun() : void { int __d = poll_detail(app)\n"
       "    if (__d == EV_MENU()) { int __c = menu_choice(app)\n"
       "    if (__c == 0) { g() } } })\n"},
      {"<p onContextMenu={[[\"A\", g]]}>see <a href=\"/x\">x</a></p>",
       "int __w1 = add_markup(app, \"see <a href=\\\"/x\\\">x</a>\")\n"
       "context_menu(app, __w1, \"A\")\n"
       "__on(__w1, fun() : void { int __d = poll_detail(app)\n"
       "    if (__d == EV_MENU()) { int __c = menu_choice(app)\n"
       "    if (__c == 0) { g() } }\n"
       "    else { println(\"link: \" + link_uri(app)) } })\n"},
  };
  for (const Case& k : cases) {
    testing::Harness h;
    auto node = parse_markup(k.markup);
    ASSERT_TRUE(node.ok()) << k.markup;
    // The markup goes through the dispatcher and not through a single writer, because a doubled
    // registration would come from two writers each adding their own.
    ASSERT_TRUE(emit_children(h.ctx, h.scope, *node, h.out, 0).ok()) << k.markup;
    EXPECT_EQ(h.out, k.out) << k.markup;
    // Counted apart from the text comparison, so the rule still holds if someone updates the
    // expected strings.
    EXPECT_EQ(registrations(h.out), 1u) << k.markup;
  }
}

}  // namespace
}  // namespace vevez::jsx
