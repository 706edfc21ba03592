// Utility classes into CSS rules, Pango attributes and box orientation, and
// the app's own colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" {
char* __vesk_ui_tw_css(const char* selector, const char* classes);
char* __vesk_ui_tw_pango(const char* classes);
int32_t __vesk_ui_tw_kind(const char* classes);
void __vesk_ui_define_color(const char* name, const char* value);
}

namespace {

std::string take(char* s) {
  std::string out = s;
  std::free(s);
  return out;
}

std::string css(const char* classes) { return take(__vesk_ui_tw_css("#w", classes)); }

TEST(UiStyles, ClassesBecomeDeclarations) {
  struct Case {
    const char* classes;
    const char* expected;
  };
  const Case cases[] = {
      {"bg-emerald-500", "#w { background-color: #10b981; background-image: none; }\n"},
      {"text-red-600 text-lg font-bold", "#w { color: #dc2626; font-size: 18px; font-weight: 700; }\n"},
      {"px-4 py-0.5", "#w { padding-left: 16px; padding-right: 16px; padding-top: 2px; padding-bottom: 2px; }\n"},
      {"m-px rounded-lg",
       "#w { margin-top: 1px; margin-right: 1px; margin-bottom: 1px; margin-left: 1px; "
       "border-radius: 8px; }\n"},
      {"w-[120px] h-10 opacity-50", "#w { min-width: 120px; min-height: 40px; opacity: 0.50; }\n"},
      {"border border-sky-300", "#w { border-width: 1px; border-style: solid; border-color: #7dd3fc; }\n"},
      {"bg-[#abcdef] text-white", "#w { background-color: #abcdef; background-image: none; color: #ffffff; }\n"},
      // Variants become pseudo-classes, after the plain rule.
      {"bg-blue-500 hover:bg-blue-700",
       "#w { background-color: #3b82f6; background-image: none; }\n"
       "#w:hover { background-color: #1d4ed8; background-image: none; }\n"},
      // Unknown names, bad shades and layout classes add nothing.
      {"flex items-center bg-emerald-550 text-nope-500 p-x", ""},
      {"", ""},
      {"   \t ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(css(c.classes), c.expected) << c.classes;
}

// A value reaches the style sheet only as a colour, so no class can close the
// rule and add its own.
TEST(UiStyles, OnlyColourValuesReachTheSheet) {
  for (const char* classes :
       {"bg-[#fff;}*{color:red]", "bg-[red]", "bg-[#12345]", "text-[#xyzxyz]", "w-[12px;}]", "w-[-5px]"}) {
    EXPECT_EQ(css(classes), "") << classes;
  }
}

TEST(UiStyles, DefinedColoursCountAsPaletteNames) {
  __vesk_ui_define_color("brand", "#112233");
  EXPECT_EQ(css("bg-brand"), "#w { background-color: #112233; background-image: none; }\n");
  __vesk_ui_define_color("brand", "#445566");  // a second definition replaces the first
  EXPECT_EQ(css("text-brand"), "#w { color: #445566; }\n");
  // Refused: values that are no colour, names that could not be a class.
  __vesk_ui_define_color("bad", "red; }");
  __vesk_ui_define_color("two words", "#000000");
  __vesk_ui_define_color(nullptr, "#000000");
  EXPECT_EQ(css("bg-bad"), "");
}

TEST(UiStyles, PangoAttributesAndBoxKind) {
  EXPECT_EQ(take(__vesk_ui_tw_pango("font-bold text-emerald-500 italic px-4")),
            " weight=\"700\" foreground=\"#10b981\" style=\"italic\"");
  EXPECT_EQ(take(__vesk_ui_tw_pango(nullptr)), "");
  EXPECT_EQ(__vesk_ui_tw_kind("flex flex-col gap-2"), 1);
  EXPECT_EQ(__vesk_ui_tw_kind("flex"), 2);
  EXPECT_EQ(__vesk_ui_tw_kind("p-4"), 0);
  EXPECT_EQ(__vesk_ui_tw_kind(nullptr), 0);
}

}  // namespace
