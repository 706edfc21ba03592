/*
 * Checks the two ways a table is written. Rows that stand in the markup are written straight into
 * a grid, while rows mapped from state go into a function that a watch calls to clear a box and
 * build the grid anew. Both tests compare the whole output, since the begin and end calls must
 * nest exactly, and the second also covers an empty table and a list of unknown type.
 */
#include "jsx/emit_table.h"

#include <gtest/gtest.h>

#include <string>

#include "emit_harness.h"
#include "write_markup.h"

namespace vevez::jsx {
namespace {

using testing::Harness;

using testing::write_markup;

TEST(Table, LiteralRowsNeedNoRegion) {
  Harness h;
  h.state("n");
  ASSERT_TRUE(write_markup(h,
                           "<table class=\"t\"><caption>Old</caption><caption>Totals</caption>"
                           "<thead><tr><td>Name</td><td>N</td><td>x</td></tr></thead>"
                           "<tbody><tr><th class=\"c\">a</th><td>{n} <b>!</b></td></tr></tbody>"
                           "<tr><td><button/></td></tr>"
                           "</table>")
                  .ok());
  EXPECT_EQ(h.ctx.module_decls.find("__box"), std::string::npos);  // no region: only the label binds n
  // The widest row has three cells, so the grid has three columns and shorter rows are filled up
  // with empty labels: one after the second row, two after the third. Without them the next row's
  // cells would slide up. The last caption wins, header cells are bold, and a cell holding a
  // widget gets a box of its own.
  EXPECT_EQ(h.out,
            "int __w1 = begin_box(app, 1)\n"
            "add_class(app, __w1, \"t\")\n"
            "    int __w2 = add_label(app, \"Totals\")\n"
            "    add_class(app, __w2, \"font-bold\")\n"
            "begin_grid(app, 3)\n"
            "    int __w3 = add_label(app, \"Name\")\n"
            "    add_class(app, __w3, \"font-bold\")\n"
            "    int __w4 = add_label(app, \"N\")\n"
            "    add_class(app, __w4, \"font-bold\")\n"
            "    int __w5 = add_label(app, \"x\")\n"
            "    add_class(app, __w5, \"font-bold\")\n"
            "    int __w6 = add_label(app, \"a\")\n"
            "    add_class(app, __w6, \"font-bold c\")\n"
            "    int __w7 = add_markup(app, \"${__esc(__App__n)} <b>!</b>\")\n"
            "    __wid9 = __w7\n"
            "    __upd8 = fun() : void { set_markup(app, __wid9, \"${__esc(__App__n)} <b>!</b>\") }\n"
            "    add_label(app, \"\")\n"
            "    int __w10 = begin_box(app, 0)\n"
            "        int __w11 = add_button(app, \"\")\n"
            "    end_box(app)\n"
            "    add_label(app, \"\")\n"
            "    add_label(app, \"\")\n"
            "end_grid(app)\n"
            "end_box(app)\n");
}

TEST(Table, MappedRowsRebuildTheGrid) {
  Harness h;
  h.state("rows", "Row[]");
  ASSERT_TRUE(write_markup(h, "<table>{rows.map((r, i) => <tr><td>{r.name}</td></tr>)}</table>").ok());
  // The box handle and the rebuild function live at module level, where the watch can reach them;
  // the function starts out empty and gets its body later.
  EXPECT_EQ(h.ctx.module_decls,
            "int __box1 = 0\nfun() : void __rebuild2 = fun() : void { }\nwatch (__App__rows) { __rebuild2() }\n");
  // The index parameter i becomes a counter raised at the end of each pass, and the loop variable
  // takes the type Row from Row[].
  EXPECT_EQ(h.out,
            "__box1 = begin_box(app, 1)\n"
            "end_box(app)\n"
            "__rebuild2 = fun() : void {\n"
            "    box_clear(app, __box1)\n"
            "    box_enter(app, __box1)\n"
            "    int __w3 = begin_box(app, 1)\n"
            "    begin_grid(app, 1)\n"
            "    int i = 0\n"
            "    for (Row r in __App__rows) {\n"
            "        int __w4 = add_label(app, \"${r.name}\")\n"
            "        i = i + 1\n"
            "    }\n"
            "    end_grid(app)\n"
            "    end_box(app)\n"
            "    end_box(app)\n"
            "    __prune()\n"
            "}\n"
            "__rebuild2()\n");
  Harness empty;
  ASSERT_TRUE(write_markup(empty, "<table></table>").ok());
  EXPECT_EQ(empty.out, "int __w1 = begin_box(app, 1)\nbegin_grid(app, 1)\nend_grid(app)\nend_box(app)\n");
  Harness unknown;
  unknown.state("xs");
  auto status = write_markup(unknown, "<table>\n{xs.map(() => <tr/>)}</table>");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().line, 1u);
  EXPECT_EQ(status.error().message.substr(0, 24), "cannot tell what `xs` ho");
}

}  // namespace
}  // namespace vevez::jsx
