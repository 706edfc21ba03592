/*
 * Checks the text helpers behind labels and markup: decoding entities, escaping for markup,
 * looking up the classes a tag stands for, reading parameter types out of a function type, and
 * quoting an attribute as a source literal. Nearly all of them map a string to a string, so the
 * tests are tables of input and result.
 */
#include "jsx/emit_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "emit_harness.h"

namespace vevez::jsx {
namespace {

using Strings = std::vector<std::string>;

TEST(DecodeEntities, DecodesOnceAndKeepsWhatIsNoEntity) {
  struct Case {
    std::string text, decoded;
  };
  // Decoding makes a single pass, so an escaped ampersand followed by lt; gives the text of an
  // entity and not a bracket. Names are case-sensitive. Numbers that are negative, surrogates or
  // above the last code point, 1114111, stay as written.
  const Case cases[] = {
      {"a &amp; b", "a & b"},
      {"&lt;b&gt;", "<b>"},
      {"&#65;&#x41;&#X41;&#+65;", "AAAA"},
      {"&nbsp;&copy;&mdash;&check;", "\xc2\xa0\xc2\xa9\xe2\x80\x94\xe2\x9c\x93"},
      {"&#x1F600;", "\xf0\x9f\x98\x80"},
      {"&amp;lt;", "&lt;"},
      {"&AMP; &foo; &#; &#x; &#-5; &#xD800; &#1114112;", "&AMP; &foo; &#; &#x; &#-5; &#xD800; &#1114112;"},
      {"&verylongname; &", "&verylongname; &"},  // the ";" more than ten bytes on
      {"&hellip;", "\xe2\x80\xa6"},
      {"fish & chips; &&amp;", "fish & chips; &&"},
      {"no entity", "no entity"},
  };
  for (const Case& k : cases) EXPECT_EQ(decode_entities(k.text), k.decoded) << k.text;
}

TEST(TextHelpers, TagClassesAndMarkupEscape) {
  EXPECT_EQ(markup_escape_text("a<b & c>d"), "a&lt;b &amp; c&gt;d");
  EXPECT_EQ(inline_tag_class("span"), std::nullopt);
  EXPECT_EQ(inline_tag_class("mark"), "bg-yellow-200 text-gray-800");
  EXPECT_EQ(inline_tag_class("kbd"), "font-mono");
  EXPECT_EQ(inline_tag_class("small"), std::nullopt);
  EXPECT_EQ(block_tag_class("small"), "text-sm");
  EXPECT_EQ(block_tag_class("h2"), "text-xl font-bold");
  EXPECT_EQ(block_tag_class("summary"), "font-bold");
  EXPECT_EQ(block_tag_class("p"), "");
  EXPECT_EQ(inline_tags.front(), "b");
  EXPECT_EQ(inline_tags.back(), "output");
  EXPECT_TRUE(is_inline_tag("label"));
  EXPECT_FALSE(is_inline_tag("B"));
}

TEST(TextHelpers, FunParamTypes) {
  struct Case {
    std::string type;
    Strings params;
  };
  // Commas inside angle brackets do not split, an empty parameter is dropped, and a type that is
  // no function or lacks its closing parenthesis has no parameters.
  const Case cases[] = {
      {"  fun(string)  ", {"string"}},
      {"fun(int, map<string, int>) : void", {"int", "map<string, int>"}},
      {"fun() : void", {}},
      {"fun(, int)", {"int"}},
      {"fun(fun(int) : void, int)", {"fun(int"}},  // a nested function type is cut at its first ")"
      {"int", {}},
      {"fun(int", {}},
  };
  for (const Case& k : cases) EXPECT_EQ(fun_param_types(k.type), k.params) << k.type;
}

TEST(TextHelpers, QuoteLiteral) {
  testing::Harness h;
  h.state("user", "User");
  // Text is escaped and quoted, while an expression is trimmed, renamed to its state and left
  // without quotes. A dollar sign before a brace is written as an interpolated "$", so that {x}
  // stays text and x is not read.
  auto quoted = [&](std::string_view markup) { return quote_literal(h.scope, testing::element(markup).attrs, "name"); };
  EXPECT_EQ(quoted("<p name=\"a\\\"b\" />"), "\"a\\\\\\\"b\"");
  EXPECT_EQ(quoted("<p name='a\"b' />"), "\"a\\\"b\"");
  EXPECT_EQ(quoted("<p name={ user.id } />"), "__App__user.id");
  EXPECT_EQ(quoted("<p name=\"${x}\" />"), "\"${\"$\"}{x}\"");
  EXPECT_EQ(quoted("<p name={() => 1} />"), std::nullopt);
  EXPECT_EQ(quoted("<p name />"), std::nullopt);
  EXPECT_EQ(quoted("<p title=\"x\" />"), std::nullopt);
}

}  // namespace
}  // namespace vevez::jsx
