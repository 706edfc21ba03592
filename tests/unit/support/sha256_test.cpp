#include "support/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace vevez {
namespace {

TEST(Sha256, PublishedVectors) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrst"
       "u",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(sha256_hex(c.input), c.digest) << c.input.size() << " bytes";
}

// Lengths around the padding limits (55, 56, 63, 64 bytes), fed in pieces of
// every size, give the digest of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += static_cast<char>('A' + i % 53);
  for (size_t len : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 200}) {
    std::string whole = sha256_hex(std::string_view(text).substr(0, len));
    for (size_t piece = 1; piece <= 70; piece += 3) {
      Sha256 hasher;
      for (size_t at = 0; at < len; at += piece)
        hasher.update(std::string_view(text).substr(at, std::min(piece, len - at)));
      ASSERT_EQ(to_hex(hasher.finish()), whole) << "length " << len << ", pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace vevez
