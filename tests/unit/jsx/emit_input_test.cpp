/*
 * Checks how the attributes of one input element become lines of generated source. The harness
 * parses the markup, emit_input reads the attributes with a context and a scope, and the lines
 * land in the harness's out string, which is compared whole. What the scope holds decides whether
 * an expression is written once or wrapped in a watched update. Refused input must give an error
 * with its line and no text.
 */
#include "jsx/emit_input.h"

#include <gtest/gtest.h>

#include <string>

#include "emit_harness.h"

namespace vevez::jsx {
namespace {

using testing::Harness;

TEST(Input, EveryType) {
  struct Case {
    std::string markup, out;
  };
  // One counter numbers all the generated names, so the widget takes 1, its update function 2 and
  // the handle that function uses 3. A slider without bounds runs from 0 to 100, and a type given
  // as an expression falls back to a plain entry.
  const Case cases[] = {
      {"<input />", "int __w1 = add_entry(app, \"\")\n"},
      {"<input type={kind} placeholder='say \"hi\"' />", "int __w1 = add_entry(app, \"say \\\"hi\\\"\")\n"},
      {"<input type=\"password\" value={secret} />",
       "int __w1 = add_entry(app, \"\")\nset_password(app, __w1, 1)\n__wid3 = __w1\n"
       "__upd2 = fun() : void { set_widget_text(app, __wid3, __App__secret) }\n__upd2()\n"},
      {"<input type=\"range\" value={volume} />",
       "int __w1 = add_slider(app, 0, 100, __App__volume)\n__wid3 = __w1\n"
       "__upd2 = fun() : void { set_value(app, __wid3, __App__volume) }\n__upd2()\n"},
      {"<input type=\"range\" min=\"-5\" max={limit} value=\"40\" />",
       "int __w1 = add_slider(app, -5, __App__limit, -5)\n"},
      {"<input type=\"checkbox\" checked label=\"Done\" />", "int __w1 = add_checkbox(app, \"Done\", 1)\n"},
      {"<input type=\"checkbox\" checked={0} />", "int __w1 = add_checkbox(app, \"\", 1)\n"},
      {"<input type=\"checkbox\" checked={done} label={title} />",
       "int __w1 = add_checkbox(app, title, __bool_to_int(__App__done))\n__wid3 = __w1\n"
       "__upd2 = fun() : void { set_checked(app, __wid3, __bool_to_int(__App__done)) }\n__upd2()\n"},
      {"<input type=\"radio\" checked={done} />", "int __w1 = add_radio(app, \"\", 1)\n"},
      {"<input type=\"submit\" value=\"Go \\\\\" onClick={go} />",
       "int __w1 = add_button(app, \"Go \\\\\\\\\")\n__on(__w1, go)\n"},
      {"<input type=\"submit\" />", "int __w1 = add_button(app, \"Submit\")\n"},
  };
  for (const Case& k : cases) {
    Harness h;
    // These four are state, so they come out with the __App__ prefix; kind, title and go are not
    // and stay as written.
    h.state("secret", "string").state("volume").state("limit").state("done", "bool");
    JsxNode::Element e = testing::element(k.markup);
    ASSERT_TRUE(emit_input(h.ctx, h.scope, e.attrs, e.line, h.out, 0).ok()) << k.markup;
    EXPECT_EQ(h.out, k.out) << k.markup;
  }
}

TEST(Input, RefusedTypesAndBounds) {
  struct Case {
    std::string markup;
    std::string message;
  };
  // A bound goes into the add_slider call without quotes, so text such as 1); would end that call
  // early. An exponent is refused too, even inside braces.
  const Case cases[] = {
      {"<input type=\"file\" />",
       "<input type=\"file\"> is not supported (text, password, checkbox, range, radio, submit)"},
      {"<input type=\"range\" min=\"low\" />", "<input type=\"range\"> min must be a number, got `low`"},
      {"<input type=\"range\" max=\"1); evil(); (\" />",
       "<input type=\"range\"> max must be a number, got `1); evil(); (`"},
      {"<input type=\"range\" max={1e2} />", "<input type=\"range\"> max must be a number, got `1e2`"},
  };
  for (const Case& k : cases) {
    Harness h;
    JsxNode::Element e = testing::element("\n\n" + k.markup);
    auto status = emit_input(h.ctx, h.scope, e.attrs, e.line, h.out, 0);
    ASSERT_FALSE(status.ok()) << k.markup;
    EXPECT_EQ(status.error(), (EmitError{k.message, 3})) << k.markup;
    EXPECT_EQ(h.out, "") << k.markup;
    EXPECT_EQ(h.ctx.counter, 1u);  // the widget's number is taken first
  }
}

}  // namespace
}  // namespace vevez::jsx
