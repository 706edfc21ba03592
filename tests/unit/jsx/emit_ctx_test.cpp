#include "jsx/emit_ctx.h"

#include <gtest/gtest.h>

#include <string>

namespace vevez::jsx {
namespace {

TEST(EmitCtx, FreshNamesShareOneCounter) {
  EmitCtx ctx = EmitCtx::create();
  EXPECT_EQ(fresh_name(ctx, "w"), "__w1");
  EXPECT_EQ(fresh_name(ctx, "box"), "__box2");
  EXPECT_EQ(fresh_name(ctx, "w"), "__w3");
  EXPECT_EQ(ctx.counter, 3u);
}

TEST(EmitCtx, UiNamesOnceEachInByteOrderWithoutRuntimeNames) {
  EmitCtx ctx = EmitCtx::create();
  for (const char* name : {"add_label", "add_button", "__on", "add_label", "THEME_DARK", "__route_push"}) {
    note_user_ident(ctx, name);
  }
  std::string all;
  for (const std::string& name : ctx.ui_names) all += name + " ";
  EXPECT_EQ(all, "THEME_DARK add_button add_label ");
}

// The literals read back as their texts through the language's own lexer in
// the command's tests (tests/unit/cli/jsx_literal_test.cpp).
TEST(EscapeQuotes, TextStaysText) {
  struct Case {
    std::string text, escaped;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"C:\\dir\\", "C:\\\\dir\\\\"},
      {"Use ${name}", "Use ${\"$\"}{name}"},
      {"${secret}", "${\"$\"}{secret}"},
      {"price: $5 and }", "price: $5 and }"},
      {"ends in $", "ends in ${\"$\"}"},
      {"$$", "$${\"$\"}"},
      {"a\tb", "a\tb"},  // tabs stay raw: the menu labels are joined by one
      {"two\nlines\r", "two\\nlines\\r"},
      {"\\${x}", "\\\\${\"$\"}{x}"},
      {"{\"}\"}", "{\\\"}\\\"}"},
      {"", ""},
  };
  for (const Case& k : cases) {
    std::string escaped = escape_quotes(k.text);
    EXPECT_EQ(escaped, k.escaped) << k.text;
  }
}

}  // namespace
}  // namespace vevez::jsx
