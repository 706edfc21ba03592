/*
 * Feeds short markup strings to the writer and compares the emitted text, or the error, for tags
 * that name a registered component. app() fills the component table with three signatures, so
 * argument order, missing props and the children closure are judged against known parameters.
 * Every case starts from a new app(), because the output and the counter behind generated names
 * pile up in the harness.
 */
#include "jsx/emit_call.h"

#include <gtest/gtest.h>

#include <string>

#include "emit_harness.h"
#include "write_markup.h"

namespace vevez::jsx {
namespace {

using testing::Harness;

Harness app() {
  Harness h;
  h.state("count");
  h.ctx.components["Empty"] = {"Empty", {}};
  h.ctx.components["Card"] = {"Card", {{"string", "title"}, {"bool", "wide"}, {"fun(int) : void", "onPick"}}};
  h.ctx.components["Panel"] = {"Panel", {{"int", "n"}, {"fun() : void", "children"}}};
  return h;
}

using testing::write_markup;

TEST(ComponentCall, PlainCalls) {
  struct Case {
    std::string markup, out;
  };
  // Arguments follow the parameter order, a bare `wide` becomes true, and `key` is dropped. The
  // arrow's untyped `i` takes `int` from the declared `fun(int) : void`. A `children` parameter
  // gets an empty closure when nothing is nested, and an explicit `children` attribute wins over
  // nested markup.
  const Case cases[] = {
      {"<Empty key={i} />", "Empty()\n"},
      {"<Card title='a\\\"b' wide onPick={(i) => log(i)} />",
       "Card(\"a\\\\\\\"b\", true, fun(int i) : void { log(i) })\n"},
      {"<Panel n={2}><p>x</p></Panel>", "Panel(2, fun() : void {\n        int __w1 = add_label(app, \"x\")\n    })\n"},
      {"<Panel n={1} />", "Panel(1, fun() : void {\n    })\n"},
      {"<Panel n={1} children={body}><p>unused</p></Panel>", "Panel(1, body)\n"},
  };
  for (const Case& k : cases) {
    Harness h = app();
    ASSERT_TRUE(write_markup(h, k.markup).ok()) << k.markup;
    EXPECT_EQ(h.out, k.out) << k.markup;
  }
}

TEST(ComponentCall, APropThatReadsStateIsRebuilt) {
  Harness h = app();
  ASSERT_TRUE(write_markup(h, "<Panel n={count + 1} />", 1).ok());
  EXPECT_EQ(h.ctx.module_decls,
            "int __box1 = 0\nfun() : void __rebuild2 = fun() : void { }\nwatch (__App__count) { __rebuild2() }\n");
  EXPECT_EQ(h.out,
            "    __box1 = begin_box(app, 1)\n"
            "    end_box(app)\n"
            "    __rebuild2 = fun() : void {\n"
            "        box_clear(app, __box1)\n"
            "        box_enter(app, __box1)\n"
            "        Panel(__App__count + 1, fun() : void {\n"
            "        })\n"
            "        end_box(app)\n"
            "        __prune()\n"
            "    }\n"
            "    __rebuild2()\n");
  Harness inside = app();
  // Code already inside a region is written in place, with no second box, closure or watch.
  inside.scope.in_region = true;
  ASSERT_TRUE(write_markup(inside, "<Panel n={count} />").ok());
  EXPECT_EQ(inside.out, "Panel(__App__count, fun() : void {\n    })\n");
}

TEST(ComponentCall, Errors) {
  struct Case {
    std::string markup, message;
  };
  // Order matters in the last case: Card has no children parameter either, but the missing prop is
  // reported first.
  const Case cases[] = {
      {"<Nope />", "no component called `Nope`; is it imported?"},
      {"<Empty size=\"2\" />", "<Empty> has no prop `size`; it takes: "},
      {"<Card title=\"t\" wide onPick={f} extra />", "<Card> has no prop `extra`; it takes: title, wide, onPick"},
      {"<Card wide onPick={f} />", "<Card> is missing prop `title`"},
      {"<Card title={ok && <b/>} wide onPick={f} />",
       "prop `title`: markup as a prop is not supported; pass children instead"},
      {"<Card title={() => <b/>} wide onPick={f} />",
       "prop `title`: markup as a prop is not supported; pass children instead"},
      {"<Empty><p/></Empty>", "<Empty> takes no children; add a `ui children` parameter to accept them"},
      {"<Card><p/></Card>", "<Card> is missing prop `title`"},
  };
  for (const Case& k : cases) {
    Harness h = app();
    auto status = write_markup(h, "\n" + k.markup);
    ASSERT_FALSE(status.ok()) << k.markup;
    EXPECT_EQ(status.error(), (EmitError{k.message, 2})) << k.markup;
    EXPECT_EQ(h.out, "") << k.markup;
  }
}

}  // namespace
}  // namespace vevez::jsx
