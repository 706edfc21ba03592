// Appends that grow an owned text in place, through the C interface.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime_api.h"

namespace {

using ::testing::ExitedWithCode;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VESK_TEST_ASAN 1
#endif

constexpr size_t kMemoryLimit = size_t{128} << 20;

// Makes allocations beyond kMemoryLimit fail in a death test's child. The
// sanitizer's allocator reads its options when the child starts, so the
// child is a new run of the test program, with the options in its
// environment; elsewhere the child limits its own data size.
class MemoryLimit {
 public:
  MemoryLimit() {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* old = std::getenv("ASAN_OPTIONS");
    had_ = old != nullptr;
    if (had_) saved_ = old;
    std::string options = saved_ + ":allocator_may_return_null=1:detect_leaks=0:max_allocation_size_mb=" +
                          std::to_string(kMemoryLimit >> 20);
    setenv("ASAN_OPTIONS", options.c_str(), 1);
  }
  ~MemoryLimit() {
    if (had_) {
      setenv("ASAN_OPTIONS", saved_.c_str(), 1);
    } else {
      unsetenv("ASAN_OPTIONS");
    }
  }
  MemoryLimit(const MemoryLimit&) = delete;
  MemoryLimit& operator=(const MemoryLimit&) = delete;

  // Called in the child.
  static void apply() {
#ifndef VESK_TEST_ASAN
    rlimit limit{kMemoryLimit, kMemoryLimit};
    setrlimit(RLIMIT_DATA, &limit);
#endif
  }

 private:
  bool had_ = false;
  std::string saved_;
};

// A text in a block of its exact size, as the generated code makes them.
char* exact(const char* s) { return s ? __vesk_str_dup(s) : nullptr; }

TEST(RuntimeTextAppend, AppendsAndReadsNullAsEmpty) {
  struct Case {
    const char* text;
    const char* piece;
    const char* expected;
  };
  const Case cases[] = {
      {"ab", "cd", "abcd"},      {"", "x", "x"},         {"x", "", "x"}, {"", "", ""}, {nullptr, "new", "new"},
      {"kept", nullptr, "kept"}, {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    char* s = __vesk_str_append(exact(c.text), c.piece);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, c.expected) << (c.text ? c.text : "null") << " + " << (c.piece ? c.piece : "null");
    std::free(s);
  }
}

// The piece may be the text itself or a part of it: it is read from where
// the text lives after the block grew, never from the released block.
TEST(RuntimeTextAppend, ThePieceMayPointIntoTheText) {
  char* s = exact("ab");
  std::string doubled = "ab";
  for (int i = 0; i < 6; ++i) {
    s = __vesk_str_append(s, s);
    doubled += doubled;
  }
  EXPECT_EQ(std::string(s), doubled);
  std::free(s);

  char* h = exact("hello");
  h = __vesk_str_append(h, h + 2);
  EXPECT_STREQ(h, "hellollo");
  h = __vesk_str_append(h, h + std::strlen(h));  // its own empty end
  EXPECT_STREQ(h, "hellollo");
  std::free(h);
}

// Many small appends move the block only a few times: it grows by half
// again, even where the allocator never rounds a request up.
TEST(RuntimeTextAppend, GrowsGeometrically) {
  char* s = exact("");
  std::string expected;
  int moves = 0;
  for (int i = 0; i < 20000; ++i) {
    const char* piece = (i % 3 == 0) ? "xyz" : (i % 3 == 1) ? "," : "0123456789";
    char* before = s;
    s = (i % 2 == 0) ? __vesk_str_append(s, piece) : __vesk_str_append_fmt(s, "%s", piece);
    if (s != before) ++moves;
    expected += piece;
  }
  EXPECT_EQ(std::string(s), expected);
  EXPECT_LT(moves, 60);
  std::free(s);
}

TEST(RuntimeTextAppend, FormatsThePieceOntoTheEnd) {
  char* s = __vesk_str_append_fmt(nullptr, "r%d:", 12);
  s = __vesk_str_append_fmt(s, "%lld,%s;%.2f", 123456789012LL, "mid", 0.5);
  s = __vesk_str_append_fmt(s, "100%%");
  EXPECT_STREQ(s, "r12:123456789012,mid;0.50100%");
  std::free(s);

  // Longer than the stack buffer: formatted whole, never cut.
  char* wide = __vesk_str_append_fmt(exact("<"), "%400d>", 7);
  EXPECT_EQ(std::strlen(wide), 402u);
  EXPECT_EQ(std::string(wide).substr(395), "     7>");
  std::free(wide);
}

// An argument may be the text being appended to, short or long.
TEST(RuntimeTextAppend, FormattedArgumentsMayBeTheTextItself) {
  char* s = exact("ab");
  s = __vesk_str_append_fmt(s, "|%s|", s);
  EXPECT_STREQ(s, "ab|ab|");
  std::free(s);

  const std::string long_text(300, 'q');
  char* l = exact(long_text.c_str());
  l = __vesk_str_append_fmt(l, "[%s]", l);
  EXPECT_EQ(std::string(l), long_text + "[" + long_text + "]");
  std::free(l);
}

// A failed allocation ends the program with the runtime's message; the text
// is never written through a null block.
TEST(RuntimeTextAppendDeath, RunningOutOfMemoryEndsTheProgram) {
  MemoryLimit limit;
  EXPECT_EXIT(
      {
        MemoryLimit::apply();
        const size_t half = kMemoryLimit / 2 + (size_t{1} << 20);
        char* s = static_cast<char*>(std::malloc(half + 1));
        if (!s) std::exit(2);
        std::memset(s, 'm', half);
        s[half] = '\0';
        s = __vesk_str_append(s, s);
        std::free(s);
        std::exit(0);
      },
      ExitedWithCode(1), "vesk: out of memory");
  EXPECT_EXIT(
      {
        MemoryLimit::apply();
        char* s = __vesk_str_append_fmt(exact("x"), "%*d", static_cast<int>(kMemoryLimit * 2), 1);
        std::free(s);
        std::exit(0);
      },
      ExitedWithCode(1), "vesk: out of memory");
}

}  // namespace
