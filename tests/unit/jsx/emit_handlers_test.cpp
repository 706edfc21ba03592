/*
 * Checks how handler code, given as text, is turned into the target language. lower_timers
 * rewrites timer, event and task calls, matching_group finds the end of a bracketed part, and
 * lower_handler_code adds the renaming of state and the change signal for controllers.
 * emit_arrow_handler and emit_handler build on such code: the first gives a closure, the second
 * statements that bind the new value of a widget.
 */
#include "jsx/emit_handlers.h"

#include <gtest/gtest.h>

#include <string>

#include "emit_harness.h"

namespace vevez::jsx {
namespace {

using testing::Harness;

TEST(LowerTimers, RewritesTimerEventAndTaskForms) {
  struct Case {
    std::string code, lowered;
  };
  // A call is rewritten only when its whole shape fits: an arrow first, then the expected
  // arguments, with a trailing comma allowed. Anything else comes back unchanged, such as a bare
  // function name, a third argument or a missing closing parenthesis. Text inside string literals
  // is left alone, so the `)` in `"a, b)"` does not end the call. A name must match as a whole
  // word, which spares `mysetTimeout`, and nested timers are lowered too.
  const Case cases[] = {
      {"setTimeout(() => save(), 1000)", "__on(timer(app, 1000, 0), fun() : void { save() })"},
      {"setInterval(() => { tick() }, ms)", "__on(timer(app, ms, 1), fun() : void { tick() })"},
      {"id = setTimeout(() => setTimeout(() => b(), 2), 1)",
       "id = __on(timer(app, 1, 0), fun() : void { __on(timer(app, 2, 0), fun() : void { b() }) })"},
      {"setTimeout(() => f(\"a, b)\"), 5,)", "__on(timer(app, 5, 0), fun() : void { f(\"a, b)\") })"},
      {"setTimeout(() => log(\"${f(\")\")}\"), 5)", "__on(timer(app, 5, 0), fun() : void { log(\"${f(\")\")}\") })"},
      {"setTimeout(save, 1000)", "setTimeout(save, 1000)"},
      {"setTimeout(() => a(), 1, 2)", "setTimeout(() => a(), 1, 2)"},
      {"log(\"setTimeout(() => a(), 1)\")", "log(\"setTimeout(() => a(), 1)\")"},
      {"mysetTimeout(() => a(), 1)", "mysetTimeout(() => a(), 1)"},
      {"setTimeout(() => a(), 1", "setTimeout(() => a(), 1"},
      {"clearInterval( id )", "timer_cancel(app, id)"},
      {"clearTimeout(t); x", "timer_cancel(app, t); x"},
      {"useEvent(w, (e) => go(e, 1))", "__on(w, fun(auto e) : void { go(e, 1) })"},
      {"useEvent(w)", "useEvent(w)"},
      {"spawn load(url).then((data) => show(data))",
       "auto __task1 = spawn load(url)\n    __on(task_watch(app, __task1), fun() : void { auto data = await __task1\n"
       "        show(data) })"},
      {"spawn load(url).then(() => done())",
       "auto __task1 = spawn load(url)\n    __on(task_watch(app, __task1), fun() : void { done() })"},
      {"spawn load(url)", "spawn load(url)"},
      {"spawn (f)(x).then(() => a())", "spawn (f)(x).then(() => a())"},
      {"'it''s' + setX", "'it''s' + setX"},
  };
  for (const Case& k : cases) {
    // A new context for each case keeps the task number at 1.
    EmitCtx ctx = EmitCtx::create();
    EXPECT_EQ(lower_timers(ctx, k.code), k.lowered) << k.code;
  }
  EmitCtx ctx = EmitCtx::create();
  (void)lower_timers(ctx, "setTimeout(() => a(), 1); clearTimeout(x); spawn f().then(() => g())");
  std::string names;
  for (const std::string& name : ctx.ui_names) names += name + " ";
  // The runtime functions used by the rewritten code are noted in the context, once each and
  // sorted. `__on` is missing, because names with that prefix are not collected.
  EXPECT_EQ(names, "task_watch timer timer_cancel ");
}

TEST(MatchingGroup, CountsOneKindAndStepsOverLiterals) {
  auto group = matching_group("f(a, \")\", [b)]) + 1", 1);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->first, "a, \")\", [b");  // only parentheses count: the ")" in "[b)]" closes the call
  group = matching_group("f(a, \")\", g(b)) + 1", 1);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->first, "a, \")\", g(b)");
  // The second value is the position just after the closing parenthesis, which stands at index 14.
  EXPECT_EQ(group->second, 15u);
  // No group comes back when the text ends first, when the start is not an opening bracket, or
  // when it lies past the end.
  EXPECT_FALSE(matching_group("f(a", 1));
  EXPECT_FALSE(matching_group("f(a)", 0));
  EXPECT_FALSE(matching_group("f", 5));
}

TEST(LowerHandlerCode, RenamesLowersAndBumpsAControllerOnce) {
  Harness h;
  h.state("count").controller("items");
  // Two pushes give a single raise of `__v`, placed after the last statement, so one run of the
  // handler asks for one rebuild.
  EXPECT_EQ(lower_handler_code(h.ctx, h.scope, "items.push(x); items.push(y); count = count + 1"),
            "__App__items.push(x); __App__items.push(y); __App__count = __App__count + 1\n"
            "        __App__items__v = __App__items__v + 1");
  // Reading a property changes nothing in the controller, so no raise is added.
  EXPECT_EQ(lower_handler_code(h.ctx, h.scope, "n = items.length"), "n = __App__items.length");
  // What stands before the name is not looked at: one extra rebuild at worst.
  EXPECT_EQ(lower_handler_code(h.ctx, h.scope, "x__App__items.add(1)"),
            "x__App__items.add(1)\n        __App__items__v = __App__items__v + 1");
  EXPECT_EQ(lower_handler_code(h.ctx, h.scope, "items. x; items.remove (0)"),
            "__App__items. x; __App__items.remove (0)\n        __App__items__v = __App__items__v + 1");
}

TEST(EmitArrowHandler, ClosuresNamesAndErrors) {
  Harness h;
  h.state("count");
  h.scope.rename.names["save"] = "__App__save";
  // The closure takes no parameters: `e` in the next case is dropped, not declared. A bare name is
  // accepted as it stands, after renaming if the scope knows it.
  EXPECT_EQ(emit_arrow_handler(h.ctx, h.scope, " () => save() ", 4).value(), "fun() : void { __App__save() }");
  EXPECT_EQ(emit_arrow_handler(h.ctx, h.scope, "(e) => { count = 1 }", 4).value(), "fun() : void { __App__count = 1 }");
  EXPECT_EQ(emit_arrow_handler(h.ctx, h.scope, "save", 4).value(), "__App__save");
  EXPECT_EQ(emit_arrow_handler(h.ctx, h.scope, "other_fn", 4).value(), "other_fn");
  // A call, an empty text and a member access are neither an arrow nor a plain name. The line
  // passed in, 4, returns unchanged in the error.
  for (const char* text : {"save()", "", "a.b"}) {
    EXPECT_EQ(emit_arrow_handler(h.ctx, h.scope, text, 4).error(),
              (EmitError{"a handler is `() => …`, got `" + std::string(text) + "`", 4}));
  }
}

TEST(EmitHandler, ChangeHandlersBindTheValue) {
  Harness h;
  h.state("v").local("reset", "fun() : void").local("set", "fun(string) : void");
  auto handler = [&](std::string_view markup) {
    return emit_handler(h.ctx, h.scope, testing::attr_value(markup), "string", "get_text(app, __w1)", "        ");
  };
  // The declared type decides the arguments: `reset` takes none and is called without the value,
  // `set` takes one. A name the scope does not know is assumed to want the value.
  EXPECT_EQ(handler("<i onChange={reset} />").value(), "reset()");
  EXPECT_EQ(handler("<i onChange={set} />").value(), "set(get_text(app, __w1))");
  EXPECT_EQ(handler("<i onChange={unknown} />").value(), "unknown(get_text(app, __w1))");
  // The parameter shadows the state of the same name.
  EXPECT_EQ(handler("<i onChange={(v) => log(v)} />").value(), "string v = get_text(app, __w1)\n            log(v)");
  // Without a parameter the value is not fetched at all, and `v` means the state again.
  EXPECT_EQ(handler("<i onChange={() => { v = 2 }} />").value(), "__App__v = 2");
  EXPECT_EQ(handler("<i onChange={(v) => <b/>} />").error(), (EmitError{"a handler cannot return markup", 0}));
  // A string, an attribute without a value and a condition with markup all share one message,
  // since none of them is a function.
  for (const char* markup : {"<i onChange=\"f\" />", "<i onChange />", "<i onChange={a && <b/>} />"}) {
    EXPECT_EQ(handler(markup).error(), (EmitError{"a handler needs a function: on…={(v) => …}", 0})) << markup;
  }
}

}  // namespace
}  // namespace vevez::jsx
