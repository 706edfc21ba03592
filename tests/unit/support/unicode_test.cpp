#include "support/unicode.h"

#include <gtest/gtest.h>

namespace vevez::unicode {
namespace {

TEST(Unicode, PropertiesOfRepresentativeCharacters) {
  struct Case {
    char32_t c;
    bool alphabetic, numeric, white_space, grapheme_extend, printable;
  } cases[] = {
      {U'a', true, false, false, false, true},
      {U'7', false, true, false, false, true},
      {U' ', false, false, true, false, true},
      {0x00A0, false, false, true, false, false},  // no-break space
      {0x0301, false, false, false, true, true},   // combining acute accent
      {0x0661, false, true, false, false, true},   // Arabic-Indic digit one
      {0x2167, true, true, false, false, true},    // Roman numeral eight (Nl, and Alphabetic)
      {0x00E9, true, false, false, false, true},   // é
      {0x4E2D, true, false, false, false, true},   // CJK
      {0x0007, false, false, false, false, false}, // bell
      {0x200B, false, false, false, false, false}, // zero-width space (Cf)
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

}  // namespace
}  // namespace vevez::unicode
