// The ten widget elements, each written alone through the dispatcher.
#include "jsx/emit_widgets.h"

#include <gtest/gtest.h>

#include <string>

#include "emit_harness.h"
#include "jsx/emit_children.h"

namespace vevez::jsx {
namespace {

using testing::Harness;

// Takes the caller's harness, so that after the call a test can still look at the names, imports
// and helpers collected in its context. Markup that does not parse fails the test and gives an
// empty string.
std::string written(Harness& h, std::string_view markup) {
  auto node = parse_markup(markup);
  EXPECT_TRUE(node.ok()) << markup;
  if (!node.ok()) return "";
  auto status = emit_children(h.ctx, h.scope, *node, h.out, 0);
  // The error is read only when there is one.
  EXPECT_TRUE(status.ok()) << markup << ": " << (status.ok() ? "" : status.error().message);
  return h.out;
}

TEST(Widgets, GoldenFragments) {
  struct Case {
    std::string markup, out;
  };
  // An image's size comes from its attributes first and its classes second: width 120 beats w-10,
  // while h-8 gives 8 times 4, so 32. A textarea counts 24 for each row, 72 for three and 96 when
  // no rows are given. Meter and progress values are scaled to 100, with parentheses around both
  // parts so that a compound expression keeps its meaning; a meter without a maximum divides by 1.
  // An option is listed by its content, not its value, and text between options is dropped.
  const Case cases[] = {
      {"<hr class=\"x\" />", "add_separator(app)\n"},
      {"<img icon=\"folder\" />", "int __w1 = add_icon(app, \"folder\", 16)\n"},
      {"<img icon={i} src=\"a.png\" />", "int __w1 = add_image(app, \"a.png\", 0, 0)\n"},
      {"<img src=\"https://x.org/a.png\" width=\"120\" class=\"w-10 h-8\" />",
       "int __w1 = add_image(app, \"\", 120, 32)\nadd_class(app, __w1, \"w-10 h-8\")\n"
       "__image_src(__w1, \"https://x.org/a.png\")\n"},
      {"<img width=\"wide\" />", "int __w1 = add_image(app, \"\", 0, 0)\n"},
      {"<img src={bytes} />",
       "int __w1 = add_image_bytes(app, __App__bytes, 0, 0)\n__wid3 = __w1\n"
       "__upd2 = fun() : void { set_image_bytes(app, __wid3, __App__bytes) }\n__upd2()\n"},
      {"<img src={url} />", "int __w1 = add_image(app, \"\", 0, 0)\n__image_src_of(app, __w1, url)\n"},
      {"<meter value={n} />", "int __w1 = add_level(app)\nset_value(app, __w1, (n) * 100 / (1))\n"},
      {"<meter value=\"3\" max=\"9\" />", "int __w1 = add_level(app)\n"},
      {"<progress value={n} max=\"10\" />",
       "int __w1 = add_progress(app)\nset_progress(app, __w1, (n) * 100 / (10))\n"},
      {"<progress value={n} max={total} />",
       "int __w1 = add_progress(app)\n__wid3 = __w1\n"
       "__upd2 = fun() : void { set_progress(app, __wid3, (n) * 100 / (__App__total)) }\n__upd2()\n"},
      {"<textarea />", "int __w1 = add_text(app, 96)\n"},
      {"<textarea rows=\"3\" maxRows={8} onSubmit={send} />",
       "int __w1 = add_text(app, 72)\ntext_set_rows(app, __w1, 3, 8)\nset_enter_submits(app, __w1, 1)\n"
       "__on(__w1, fun() : void { int __d = poll_detail(app)\n"
       "    if (__d == EV_ACTIVATE()) { send(get_text(app, __w1)) } })\n"},
      {"<select onChange={pick}><option>A</option>x<option>{b}</option><option value=\"c\">C</option></select>",
       "int __w1 = add_combo(app)\ncombo_add(app, __w1, \"A\")\ncombo_add(app, __w1, \"${b}\")\n"
       "combo_add(app, __w1, \"C\")\n__on(__w1, fun() : void { pick(combo_selected_text(app, __w1)) })\n"},
      {"<button><Icon name=\"document-save\" size=\"24\" /> Save</button>",
       "int __w1 = add_button(app, \"Save\")\nbutton_set_icon(app, __w1, \"document-save\", 24)\n"},
      {"<details open><summary>More</summary><p>x</p></details>",
       "begin_expander(app, \"More\", 1)\nint __w1 = begin_box(app, 1)\n    int __w2 = add_label(app, \"x\")\n"
       "end_box(app)\nend_expander(app)\n"},
      {"<details></details>",
       "begin_expander(app, \"Details\", 0)\nint __w1 = begin_box(app, 1)\nend_box(app)\nend_expander(app)\n"},
      {"<fieldset><p>x</p></fieldset>",
       "begin_frame(app, \"\")\nint __w1 = begin_box(app, 1)\n    int __w2 = add_label(app, "
       "\"x\")\nend_box(app)\nend_frame(app)\n"},
      {"<blockquote>q</blockquote>",
       "int __w1 = begin_box(app, 1)\nadd_class(app, __w1, \"border-l-4 border-slate-400 pl-4 italic\")\n"
       "    int __w2 = add_label(app, \"q\")\nend_box(app)\n"},
  };
  for (const Case& k : cases) {
    Harness h;
    // The type byte[] is what selects add_image_bytes. As total is state, a progress bar with it
    // as maximum is watched even though its value n is not.
    h.state("bytes", "byte[]").state("total");
    EXPECT_EQ(written(h, k.markup), k.out) << k.markup;
  }
  Harness h;
  written(h, "<img src=\"http://x/a.png\" />");
  // A remote image is fetched through a helper, so one element must bring in several std:ui names,
  // two import lines and the helper itself.
  EXPECT_EQ(h.ui_names(), "add_image image_cache_path set_image_file task_watch");
  EXPECT_EQ(h.ctx.import_lines.size(), 2u);
  EXPECT_EQ(h.ctx.runtime_helpers.count("image_src"), 1u);
}

TEST(Widgets, AMaximumWrittenAsTextMustBeANumber) {
  // The maximum is put into a division as bare source text, so anything beyond a plain decimal
  // could change the generated statement.
  for (const char* max : {"low", "1); evil(); (", "1e2", "1.", "-"}) {
    Harness h;
    auto node = parse_markup(std::string("<meter value={v}\n max=\"") + max + "\" />");
    ASSERT_TRUE(node.ok()) << max;
    auto status = emit_children(h.ctx, h.scope, *node, h.out, 0);
    ASSERT_FALSE(status.ok()) << max;
    EXPECT_EQ(status.error(), (EmitError{"<meter> max must be a number, got `" + std::string(max) + "`", 1})) << max;
  }
  // A minus sign and a fraction are allowed, but a decimal point needs digits on both sides.
  EXPECT_TRUE(is_vesk_decimal("-12.5"));
  EXPECT_TRUE(is_vesk_decimal("100"));
  EXPECT_FALSE(is_vesk_decimal(".5"));
  EXPECT_FALSE(is_vesk_decimal("+1"));
}

}  // namespace
}  // namespace vevez::jsx
