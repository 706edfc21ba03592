#include "support/unicode.h"

#include <gtest/gtest.h>

namespace vevez::unicode {
namespace {

TEST(Unicode, PropertiesOfRepresentativeCharacters) {
  struct Case {
    char32_t c;
    bool alphabetic, numeric, white_space, grapheme_extend, printable;
  } cases[] = {
      {U'a', true, false, false, false, true},       {U'7', false, true, false, false, true},
      {U' ', false, false, true, false, true},       {0x00A0, false, false, true, false, false},  // no-break space
      {0x0301, false, false, false, true, true},    // combining acute accent
      {0x0661, false, true, false, false, true},    // Arabic-Indic digit one
      {0x2167, true, true, false, false, true},     // Roman numeral eight (Nl, and Alphabetic)
      {0x00E9, true, false, false, false, true},    // é
      {0x4E2D, true, false, false, false, true},    // CJK
      {0x0007, false, false, false, false, false},  // bell
      {0x200B, false, false, false, false, false},  // zero-width space (Cf)
      {0x10FFFF, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    EXPECT_EQ(is_alphabetic(c.c), c.alphabetic);
    EXPECT_EQ(is_numeric(c.c), c.numeric);
    EXPECT_EQ(is_white_space(c.c), c.white_space);
    EXPECT_EQ(is_grapheme_extend(c.c), c.grapheme_extend);
    EXPECT_EQ(is_printable(c.c), c.printable);
  }
}

TEST(Unicode, UpperCaseProperty) {
  // Title-case letters and caseless scripts are not upper case; the
  // letter-like and enclosed capitals are.
  for (char32_t c : {U'A', U'Z', char32_t{0x00C9}, char32_t{0x0130}, char32_t{0x03A3}, char32_t{0x1E9E},
                     char32_t{0x2160}, char32_t{0x24B6}, char32_t{0x10400}}) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    EXPECT_TRUE(is_upper_case(c));
  }
  for (char32_t c : {U'a', U'@', U'_', char32_t{0x00DF}, char32_t{0x01C5}, char32_t{0x4E2D}, char32_t{0x05D0}}) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    EXPECT_FALSE(is_upper_case(c));
  }
}

TEST(Unicode, FullUpperCase) {
  struct Case {
    char32_t c;
    std::u32string upper;
  } cases[] = {
      {U'a', U"A"},
      {U'Z', U"Z"},
      {U'7', U"7"},
      {0x00E9, U"\u00C9"},              // é
      {0x00FF, U"\u0178"},              // ÿ, far from its capital
      {0x0101, U"\u0100"},              // ā: every other code point of a run
      {0x0100, U"\u0100"},              // Ā is its own capital
      {0x0131, U"I"},                   // dotless ı becomes plain ASCII
      {0x017F, U"S"},                   // long ſ
      {0x01C5, U"\u01C4"},              // title-case ǅ
      {0x03C2, U"\u03A3"},              // final ς
      {0x00DF, U"SS"},                  // ß: two code points
      {0x0149, U"\u02BCN"},             // ŉ
      {0x0390, U"\u0399\u0308\u0301"},  // ΐ: three code points
      {0xFB00, U"FF"},                  // ﬀ
      {0x10428, U"\U00010400"},         // Deseret, beyond the BMP
      {0x4E2D, U"\u4E2D"},              // CJK: no case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    std::u32string out;
    append_upper(out, c.c);
    EXPECT_EQ(out, c.upper);
  }
}

TEST(Unicode, FullLowerCase) {
  struct Case {
    char32_t c;
    std::u32string lower;
  } cases[] = {
      {U'A', U"a"},
      {U'z', U"z"},
      {U'@', U"@"},
      {0x00C9, U"\u00E9"},       // É
      {0x0178, U"\u00FF"},       // Ÿ, far from its small letter
      {0x0100, U"\u0101"},       // Ā: every other code point of a run
      {0x0101, U"\u0101"},       // ā is its own small letter
      {0x0130, U"i\u0307"},      // İ: two code points
      {0x03A3, U"\u03C3"},       // Σ: never the final form here
      {0x01C5, U"\u01C6"},       // title-case ǅ
      {0x1E9E, U"\u00DF"},       // capital ẞ
      {0x212A, U"k"},            // the Kelvin sign
      {0x10400, U"\U00010428"},  // Deseret, beyond the BMP
      {0x4E2D, U"\u4E2D"},       // CJK: no case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    std::u32string out;
    append_lower(out, c.c);
    EXPECT_EQ(out, c.lower);
  }
}

}  // namespace
}  // namespace vevez::unicode
