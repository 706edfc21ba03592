#include "support/utf8.h"

#include <gtest/gtest.h>

namespace vevez::utf8 {
namespace {

TEST(Utf8, DecodeEncodeRoundTripsEveryWidth) {
  std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
  auto cps = decode(text);
  ASSERT_EQ(cps, (std::vector<char32_t>{U'a', 0xE9, 0x20AC, 0x1F600}));
  EXPECT_EQ(encode(cps.data(), cps.data() + cps.size()), text);
  EXPECT_EQ(count(text), 4u);
  EXPECT_EQ(byte_offset(text, 2), 3u);
  EXPECT_EQ(byte_offset(text, 9), text.size());
}

TEST(Utf8, IllFormedBytesBecomeReplacementCharacters) {
  struct Case {
    const char* bytes;
    size_t chars;
  } cases[] = {
      {"\xC0\xAF", 2},          // overlong
      {"\xED\xA0\x80", 3},      // surrogate
      {"\xF4\x90\x80\x80", 4},  // above U+10FFFF
      {"\xE2\x82", 2},          // truncated
      {"\x80", 1},              // stray continuation
  };
  for (const auto& c : cases) {
    auto cps = decode(c.bytes);
    EXPECT_EQ(cps.size(), c.chars) << c.bytes;
    for (char32_t cp : cps) EXPECT_EQ(cp, 0xFFFDu);
    EXPECT_FALSE(is_valid(c.bytes));
  }
  EXPECT_TRUE(is_valid("plain \xEF\xBF\xBD ok"));
}

}  // namespace
}  // namespace vevez::utf8
