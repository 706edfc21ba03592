/*
 * Checks the base64 encoder and the 64-bit FNV-1a hash against known results.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/base64.h"
#include "support/fnv.h"

namespace vevez {
namespace {

TEST(Base64, EncodesWithPadding) {
  // The published test vectors, plus bytes that use the last two letters.
  struct Case {
    // Strings rather than char pointers, since one input consists of zero bytes and needs an
    // explicit length.
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xfb\xff\xbf", 3), "+/+/"},
      {std::string("\0\0", 2), "AAA="},
  };
  for (const auto& c : cases) EXPECT_EQ(base64_encode(c.in), c.out) << c.in;
  // 32 bytes: 44 characters, one "=".
  std::string key = base64_encode(std::string(32, '\x7f'));
  EXPECT_EQ(key.size(), 44u);
  EXPECT_EQ(key.find('='), 43u);
}

TEST(Fnv1a64, KnownValuesAndChaining) {
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
  // The second argument is the hash so far, so hashing in pieces equals hashing the whole.
  EXPECT_EQ(fnv1a64("bar", fnv1a64("foo")), fnv1a64("foobar"));
  // One step written out: xor, then multiply. The byte must count as 255, not as a negative char.
  EXPECT_EQ(fnv1a64(std::string("\xff", 1)), (0xcbf29ce484222325ULL ^ 0xff) * 0x100000001b3ULL);
  static_assert(fnv1a64("a") == 0xaf63dc4c8601ec8cULL);
}

}  // namespace
}  // namespace vevez
