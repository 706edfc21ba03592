/*
 * Checks lists marked virtual, whose rows are handed to a listview as strings of markup and not as
 * widgets. When the mapped list is state, the filling code goes into a watched function; otherwise
 * it is written in place. Either way the selection is read before the list is cleared and set
 * again once the rows are added. The error cases pin down what a row and a handler may be.
 */
#include "jsx/emit_vlist.h"

#include <gtest/gtest.h>

#include <string>

#include "emit_harness.h"
#include "write_markup.h"

namespace vevez::jsx {
namespace {

using testing::Harness;

using testing::write_markup;

TEST(VirtualList, FilledByAWatchedFunction) {
  Harness h;
  h.state("items", "Todo[]").state("picked");
  ASSERT_TRUE(write_markup(h,
                           "<ul virtual class=\"h-64\" onSelect={(i) => { picked = i }} "
                           "onContextMenu={[[\"Open\", () => open()]]}>"
                           "{items.map((t, n) => <li><b>{t.title}</b> {n}</li>)}</ul>")
                  .ok());
  EXPECT_EQ(h.ctx.module_decls,
            "int __wid2 = 0\nfun() : void __fill3 = fun() : void { }\nwatch (__App__items) { __fill3() }\n");
  // The height comes from the class: h-64 is 64 steps of 4, so 256. Selection and menu share one
  // registration, which asks poll_detail which event came in. The index parameter n becomes a
  // counter, and the assignment to picked is renamed to its state.
  EXPECT_EQ(h.out,
            "int __w1 = add_listview(app, 256)\n"
            "add_class(app, __w1, \"h-64\")\n"
            "__wid2 = __w1\n"
            "__fill3 = fun() : void { int __sel = listview_selected(app, __wid2)\n"
            "    listview_clear(app, __wid2)\n"
            "    int n = 0\n"
            "    for (Todo t in __App__items) { listview_add(app, __wid2, \"<b>${__esc(t.title)}</b> ${__esc(n)}\")"
            "  n = n + 1 }\n"
            "    listview_set_selected(app, __wid2, __sel) }\n"
            "__fill3()\n"
            "context_menu(app, __w1, \"Open\")\n"
            "__on(__w1, fun() : void { int __d = poll_detail(app)\n"
            "    if (__d == EV_CHANGE()) { int i = listview_selected(app, __wid2)\n"
            "    __App__picked = i }\n"
            "    else if (__d == EV_MENU()) { int __c = menu_choice(app)\n"
            "    if (__c == 0) { fun() : void { open() }() } } })\n");
}

TEST(VirtualList, InPlaceWithoutStateAndItsErrors) {
  Harness h;
  // A local list is no state, so nothing could trigger a refill and no watch is needed.
  h.local("names", "string[]");
  ASSERT_TRUE(write_markup(h, "<div virtual onScroll={(edge) => more(edge)}>{names.map(() => <li>x</li>)}</div>").ok());
  // No height class gives 0, and a callback without a parameter gets the loop variable __item.
  EXPECT_EQ(h.out,
            "int __w1 = add_listview(app, 0)\n"
            "__wid2 = __w1\n"
            "int __sel = listview_selected(app, __wid2)\n"
            "    listview_clear(app, __wid2)\n"
            "    for (string __item in names) { listview_add(app, __wid2, \"x\") }\n"
            "    listview_set_selected(app, __wid2, __sel)\n"
            "__on(__w1, fun() : void { int __d = poll_detail(app)\n"
            "    if (__d == EV_SCROLL()) { string edge = scroll_edge(app)\n"
            "    more(edge) } })\n");
  struct Case {
    std::string markup, message;
  };
  // In order: a child that is no mapped list, a row that is no li, a widget inside a row, text in
  // place of a handler, and a handler that returns markup.
  const Case cases[] = {
      {"<ul virtual><li/></ul>", "a virtual list holds one `{items.map((x) => <li>…</li>)}`"},
      {"<ul virtual>{names.map((n) => <tr/>)}</ul>", "a virtual list row is a <li> of text and inline tags, not <tr>"},
      {"<ul virtual>{names.map((n) => <li><button/></li>)}</ul>",
       "a virtual list row is text and inline tags (<b>, <i>, <span class>, <a>…): rows are built on demand, so they "
       "cannot hold buttons or inputs -- use a plain <ul> for those"},
      {"<ul virtual onSelect=\"x\">{names.map((n) => <li><b>x</b></li>)}</ul>",
       "onSelect needs a function: onSelect={(x) => …}"},
      {"<ul virtual onActivate={(i) => <b/>}>{names.map((n) => <li/>)}</ul>", "onActivate cannot return markup"},
  };
  for (const Case& k : cases) {
    Harness e;
    e.local("names", "string[]");
    auto status = write_markup(e, k.markup);
    ASSERT_FALSE(status.ok()) << k.markup;
    EXPECT_EQ(status.error().message, k.message) << k.markup;
  }
}

}  // namespace
}  // namespace vevez::jsx
