/*
 * Checks three text helpers that work on strings alone: path normalising, a line-based scan for
 * struct fields, and splitting the type off a parameter.
 */
#include "jsx/app_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vevez::jsx {
namespace {

// A ".." removes the segment before it; with none left it stays, so "a/b/../../.." gives "..".
TEST(NormalizePath, DotsAndDoubleDotsLexically) {
  struct Case {
    std::string path, normal;
  };
  const Case cases[] = {
      {"app/../components/card.vjsx", "components/card.vjsx"},
      {"../../x.vjsx", "../../x.vjsx"},
      {"a/./b//c", "a/b/c"},
      {"./x", "x"},
      {"a/b/../../..", ".."},
      {"/..", "/.."},
      {"/a/../b", "/b"},
      {"a/..", ""},
      {"../a/../b", "../b"},
      {"/", "/"},
  };
  for (const Case& k : cases) EXPECT_EQ(normalize_path(k.path), k.normal) << k.path;
}

TEST(ScanStructs, FieldsAnnotationsAndWhatIsMissed) {
  auto found = scan_structs(
      "struct User {\n"
      "    @unique string email\n"
      "    @len(3, 9) string name // shown\n"
      "    int age\n"
      "    fun greet() : string { return \"hi\" }\n"
      "    int x, int y\n"
      "}\r\n"
      "export struct Point {\n"
      "x int\n"
      "}\n"
      "struct Later\n{\n    int a\n}\n"
      "struct Inline { int a }\n"
      "struct Nested {\n    Inner i\n    fun f() {\n        int local\n    }\n}\n"
      "struct Open {\n    int never_closed\n");
  // Later, Inline and Open are missed: the scan needs the opening brace on the struct line, fields
  // on their own lines and a closing brace.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], (ScannedStruct{"User", {{"email", "string"}, {"name", "string"}, {"age", "int"}}}));
  // The words are taken as type and name in that order, whatever they are.
  EXPECT_EQ(found[1], (ScannedStruct{"Point", {{"int", "x"}}}));
  // The variable local sits inside a function body, so it is no field.
  EXPECT_EQ(found[2], (ScannedStruct{"Nested", {{"i", "Inner"}}}));
}

// Outer blanks are trimmed first; a lone word has no type.
TEST(ParamTypeOf, TextBeforeTheLastBlank) {
  EXPECT_EQ(param_type_of("  string[] names "), "string[]");
  EXPECT_EQ(param_type_of("fun() : void done"), "fun() : void");
  EXPECT_EQ(param_type_of("map<string, int> m"), "map<string, int>");
  EXPECT_FALSE(param_type_of("cb"));
  EXPECT_FALSE(param_type_of("   "));
}

}  // namespace
}  // namespace vevez::jsx
