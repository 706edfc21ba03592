#include "jsx/rewrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vevez::jsx {
namespace {

using Strings = std::vector<std::string>;

Strings idents(std::string_view text) {
  Strings names;
  (void)map_tokens(text, [&names](const ExprToken& token) { return collect_idents(names, token); });
  return names;
}

RenameScope component_scope() {
  RenameScope scope;
  scope.names = {{"count", "s_count"}, {"ref", "r_ref"}, {"x", "X"}, {"b", "B"}};
  scope.members = {{{"ref", "current"}, "r_value"}};
  return scope;
}

TEST(CollectIdents, NamesReadInOrderOfFirstUse) {
  struct Case {
    std::string text;
    Strings names;
  };
  const Case cases[] = {
      {"a + b * a", {"a", "b"}},
      {"user.name + user.age", {"user"}},
      {"f(x).y", {"f", "x"}},
      {"a.b.c", {"a"}},
      {"a?.b", {"a"}},
      {"\"${a} and ${b + a}\"", {"a", "b"}},
      {"c + \"${a}\" + '${z}'", {"c", "a"}},
      {"'${a}'", {}},
      {"{ a: b }", {"b"}},
      {"{a: 1, b: c}", {"c"}},
      {"f(a: 1)", {"f", "a"}},  // only after "{" or "," is a name a key
      {"x ? a : b", {"x", "a", "b"}},
      {"\"${f(\"a\") + b}\" + c", {"f", "b", "c"}},  // a literal inside an interpolation holds no names
      {"a::b", {"a", "b"}},
      {"1.5 + 0xff + 2px", {}},
      {"n // count", {"n"}},
      {"a /* b */", {"a", "b"}},  // block comments get no treatment
      {"_u1 + u_2", {"_u1", "u_2"}},
      {"\xc3\xa9t\xc3\xa9 + a", {"t", "a"}},  // letters outside ASCII are no name characters
      {"", {}},
  };
  for (const Case& k : cases) EXPECT_EQ(idents(k.text), k.names) << k.text;
}

TEST(RenameIdents, ThroughTheScope) {
  struct Case {
    std::string text, renamed;
  };
  const Case cases[] = {
      {"count + 1", "s_count + 1"},
      {"item.count", "item.count"},
      {"count.size", "s_count.size"},
      {"ref.current.x", "r_value.x"},
      {"ref.other", "r_ref.other"},
      {"{ count: count }", "{ count: s_count }"},
      {"'count'", "'count'"},
      {"\"n=${count}, ${ {k: count}.k }\"", "\"n=${s_count}, ${ {k: s_count}.k }\""},
      {"\"\\${count}\"", "\"\\${count}\""},  // an escaped "$" opens nothing
      {"\"no interpolation count\"", "\"no interpolation count\""},
      {"count?.x", "s_count?.x"},
      {"a./* x */b", "a./* X */B"},  // the "/" after the dot ends the member access
      {"a. b", "a. B"},
      {"count // count", "s_count // count"},
      {"\"\xc3\xa9 ${count} \xc3\xbc\" // \xc3\xa7 count", "\"\xc3\xa9 ${s_count} \xc3\xbc\" // \xc3\xa7 count"},
      {"\"a ${count\"", "\"a ${s_count}"},  // an unclosed interpolation gets its "}", the last byte goes
      {"\"${}\"", "\"${}\""},
      // Literals inside interpolations end the literal they are in, not the outer one.
      {"\"n=${f(\"count\") + count} (${\"b\"})\" + b", "\"n=${f(\"count\") + s_count} (${\"b\"})\" + B"},
      {"'unterminated count", "'unterminated count"},
      {"\xc3\xa9"
       "count",
       "\xc3\xa9"
       "s_count"},
  };
  const RenameScope scope = component_scope();
  for (const Case& k : cases) EXPECT_EQ(rename_idents(k.text, scope), k.renamed) << k.text;
}

TEST(RenameIdents, AnEmptyScopeCopies) {
  const std::string text = "  odd   spacing // and ${ \"${count\" /* comment */ \xff";
  EXPECT_EQ(rename_idents(text, RenameScope{}), text);
}

TEST(MapTokens, TheCallbackDecidesWhatStays) {
  size_t calls = 0;
  auto count_calls = [&calls](const ExprToken&) -> std::optional<std::string> {
    ++calls;
    return std::nullopt;
  };
  EXPECT_EQ(map_tokens("", count_calls), "");
  EXPECT_EQ(calls, 0u);
  EXPECT_EQ(map_tokens("a . b", count_calls), "");
  EXPECT_EQ(calls, 5u);
  std::vector<ExprTokenKind> kinds;
  std::string kept = map_tokens("o.m(\"s\", 2)", [&kinds](const ExprToken& token) -> std::optional<std::string> {
    kinds.push_back(token.kind);
    if (token.kind == ExprTokenKind::Member) return std::string(token.text) + "|" + std::string(token.member);
    return std::string(token.text);
  });
  EXPECT_EQ(kept, "o|m(\"s\", 2)");
  EXPECT_EQ(kinds, (std::vector<ExprTokenKind>{ExprTokenKind::Member, ExprTokenKind::Other, ExprTokenKind::StrLit,
                                               ExprTokenKind::Other, ExprTokenKind::Other, ExprTokenKind::Other,
                                               ExprTokenKind::Other}));
}

// Literals inside interpolations inside literals, their quotes escaped, nest
// as deep as the text is long. Down to the limit every name is renamed and
// collected; below it the rest is copied as written, in time linear in the text.
std::string nested(size_t depth, std::string_view name) {
  std::string text = "\"${ ";
  for (size_t i = 1; i < depth; ++i) text += "\\\"${ ";
  text += name;
  for (size_t i = 0; i < depth; ++i) text += " }";
  return text + "\"";
}

TEST(RenameIdents, NestedInterpolations) {
  const RenameScope scope = component_scope();
  const size_t limit = kMaxInterpolationNesting;
  EXPECT_EQ(rename_idents(nested(3, "count"), scope), nested(3, "s_count"));
  EXPECT_EQ(idents(nested(3, "count")), (Strings{"count"}));
  EXPECT_EQ(rename_idents(nested(limit, "count"), scope), nested(limit, "s_count"));
  EXPECT_EQ(rename_idents(nested(limit + 1, "count"), scope), nested(limit + 1, "count"));
  EXPECT_EQ(idents(nested(limit + 1, "count")), Strings{});
  const std::string deep = nested(20000, "count");
  EXPECT_EQ(rename_idents(deep, scope), deep);
}

}  // namespace
}  // namespace vevez::jsx
