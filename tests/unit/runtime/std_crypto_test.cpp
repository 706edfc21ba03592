// std:crypto over libsodium: known answers, password hashes, sealed texts
// and the application key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "std_api.h"

namespace {

// Checks digests, password hashes, random texts, key parsing and sealing against fixed answers and
// against each other. The tests that need the library first ask whether it could be opened and
// skip themselves if not, while the last one forces it to be absent. Results that must outlive
// another call are copied into std::string, because the runtime may reuse its text for the next
// answer. Calls expected to end the process run inside EXPECT_EXIT, which gives them a child
// process.
bool have_sodium() { return __vesk_crypto_available() != 0; }

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would run on.
#define NEED_SODIUM() \
  if (!have_sodium()) GTEST_SKIP() << "libsodium23 is not installed"

TEST(RuntimeCrypto, KnownAnswers) {
  NEED_SODIUM();
  EXPECT_STREQ(__vesk_crypto_sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Empty data is valid input with a digest of its own, unlike the empty key below, which ends the
  // process.
  EXPECT_STREQ(__vesk_crypto_sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // RFC 4231, test case 2.
  EXPECT_STREQ(__vesk_crypto_hmac_sha256("Jefe", "what do ya want for nothing?"),
               "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EXIT(__vesk_crypto_hmac_sha256("", "data"), ::testing::ExitedWithCode(1), "hmac_sha256: the key is empty");
}

TEST(RuntimeCrypto, PasswordHashes) {
  NEED_SODIUM();
  // The reference implementation's argon2id vector ("password", salt "somesalt", t=2, 64 MiB, 1 lane).
  const char* stored = "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5c8y7cJHAph8ArZWb2GRPPc";
  // The stored text carries its own salt and cost settings, so a hash made elsewhere can be
  // verified without passing them in.
  EXPECT_EQ(__vesk_crypto_pwverify("password", stored), 1);
  EXPECT_EQ(__vesk_crypto_pwverify("Password", stored), 0);
  std::string made = __vesk_crypto_pwhash("correct horse");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: 0
  // when the text begins that way, npos otherwise.
  EXPECT_EQ(made.rfind("$argon2id$v=19$", 0), 0u) << made;
  EXPECT_EQ(__vesk_crypto_pwverify("correct horse", made.c_str()), 1);
  EXPECT_EQ(__vesk_crypto_pwverify("correct horsE", made.c_str()), 0);
  EXPECT_NE(std::string(__vesk_crypto_pwhash("correct horse")), made);  // a fresh salt each time
  // A stored text that is no hash counts as a mismatch and answers 0; it does not end the process.
  EXPECT_EQ(__vesk_crypto_pwverify("x", ""), 0);
  EXPECT_EQ(__vesk_crypto_pwverify("x", "not a hash"), 0);
  // Over 1,024 bytes: refused, never hashed.
  const std::string longest(1024, 'p'), over(1025, 'p');
  // The limit is inclusive: 1024 bytes still give a hash, and one more gives an empty text with
  // the reason in the error.
  EXPECT_STRNE(__vesk_crypto_pwhash(longest.c_str()), "");
  EXPECT_STREQ(__vesk_crypto_pwhash(over.c_str()), "");
  EXPECT_STREQ(__vesk_crypto_error(), "hash_password: a password is at most 1024 bytes");
  EXPECT_EQ(__vesk_crypto_pwverify(over.c_str(), made.c_str()), 0);
}

TEST(RuntimeCrypto, RandomAndEquals) {
  NEED_SODIUM();
  // Both answers are copied before they are compared, since the second call may overwrite the
  // first text. Each byte becomes two hex digits, so 32 bytes give 64 characters.
  std::string a = __vesk_crypto_random(32), b = __vesk_crypto_random(32);
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
  // Zero bytes is a valid request with an empty answer; a negative count ends the process.
  EXPECT_STREQ(__vesk_crypto_random(0), "");
  EXPECT_EXIT(__vesk_crypto_random(-1), ::testing::ExitedWithCode(1), "random_hex: -1 bytes");
  EXPECT_EQ(__vesk_crypto_equals("abc", "abc"), 1);
  EXPECT_EQ(__vesk_crypto_equals("abc", "abd"), 0);
  EXPECT_EQ(__vesk_crypto_equals("abc", "abcd"), 0);
  EXPECT_EQ(__vesk_crypto_equals("", ""), 1);
}

TEST(RuntimeCrypto, AppKeyAndSealedTexts) {
  NEED_SODIUM();
  // 32 bytes 0x00..0x1f.
  const char* text = "base64:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
  const std::string key = __vesk_crypto_app_key(text);
  EXPECT_EQ(key, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  // Blanks around the encoded part are ignored and lead to the same key.
  EXPECT_EQ(std::string(__vesk_crypto_app_key("base64:  AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8= ")), key);
  EXPECT_EXIT(__vesk_crypto_app_key(""), ::testing::ExitedWithCode(1), "APP_KEY is missing in .env");
  // In order: the prefix is missing, 8 characters decode to only 6 bytes, the changed ending
  // decodes to 31 bytes, and the last holds characters outside the base64 alphabet.
  for (const char* bad : {"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=", "base64:AAECAwQF",
                          "base64:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==", "base64:!!!"}) {
    EXPECT_EXIT(__vesk_crypto_app_key(bad), ::testing::ExitedWithCode(1), "APP_KEY in .env is malformed") << bad;
  }

  const std::string sealed = __vesk_crypto_seal(key.c_str(), "the secret");
  EXPECT_NE(std::string(__vesk_crypto_seal(key.c_str(), "the secret")), sealed);  // a fresh nonce
  EXPECT_STREQ(__vesk_crypto_open(key.c_str(), sealed.c_str()), "the secret");
  EXPECT_STREQ(__vesk_crypto_error(), "");
  std::string altered = sealed;
  // The last character is replaced by one that is sure to differ, so the text keeps its length and
  // form and fails as altered, not as "not a sealed text".
  altered.back() = altered.back() == '0' ? '1' : '0';
  EXPECT_STREQ(__vesk_crypto_open(key.c_str(), altered.c_str()), "");
  EXPECT_STREQ(__vesk_crypto_error(), "open: the sealed text was altered or sealed under another key");
  std::string other = key;
  // The first hex digit goes from 0 to 1, which turns byte 0x00 into 0x10. The key is still 32
  // valid bytes, just another one.
  other[0] = '1';
  EXPECT_STREQ(__vesk_crypto_open(other.c_str(), sealed.c_str()), "");
  EXPECT_STREQ(__vesk_crypto_open(key.c_str(), "zz"), "");
  EXPECT_STREQ(__vesk_crypto_error(), "open: not a sealed text");
  // Opening a sealed empty text succeeds with an empty answer. Only the error, which this success
  // clears after the failure above, shows the difference.
  EXPECT_STREQ(__vesk_crypto_open(key.c_str(), __vesk_crypto_seal(key.c_str(), "")), "");
  EXPECT_STREQ(__vesk_crypto_error(), "");
  EXPECT_EXIT(__vesk_crypto_seal("", "x"), ::testing::ExitedWithCode(1), "seal: the key is not 32 bytes");
}

// A machine without the library: every operation names the package. Run in
// a fresh process, before anything opened the library.
TEST(RuntimeCryptoDeathTest, MissingLibraryNamesThePackage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit codes 3 and 4 mark which check inside the child failed. The expected code 1 can come only
  // from the digest call, which has to end the process with the message.
  EXPECT_EXIT(
      {
        ::setenv("VESK_SODIUM_LIB", "/nonexistent/libsodium.so.23", 1);
        if (__vesk_crypto_available() != 0) std::exit(3);
        std::string why = __vesk_crypto_error();
        if (why.find("libsodium23") == std::string::npos) std::exit(4);
        __vesk_crypto_sha256("abc");
      },
      ::testing::ExitedWithCode(1),
      "std:crypto needs libsodium, which is not installed \\(Debian package libsodium23\\)");
}

}  // namespace
