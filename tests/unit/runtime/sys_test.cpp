// Formatting, conversions, arguments, environment, clocks, random numbers, sorting.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "runtime_api.h"

namespace {

// Calls the runtime's formatting, conversion, environment, clock, random and sorting functions
// directly and compares their results with fixed values or ranges. Texts the runtime returns pass
// through take, which copies them into a std::string and frees the original, so they must be
// non-null malloc blocks. The sorting test builds its numeric arrays with make_array and reads
// them back with values_of, which both depend on the length stored ahead of the elements.
// Arguments, environment variables and the random seed are process-wide state, so the tests that
// change them also reset or reseed them.
std::string take(char* s) {
  std::string out = s;
  std::free(s);
  return out;
}

TEST(RuntimeSys, FormatFillsPlaceholdersInOrder) {
  struct Case {
    const char* fmt;
    const char* args[4];
    const char* expected;
  };
  // A null argument ends the list, while an empty string is a real value that fills its hole with
  // nothing. Doubled braces print one brace and use up no argument, so {{}} {} with v gives {} v.
  const Case cases[] = {
      {"{} + {}", {"1", "2", nullptr, nullptr}, "1 + 2"},
      {"no holes", {nullptr, nullptr, nullptr, nullptr}, "no holes"},
      {"{}{}{}{}", {"a", "b", "c", "d"}, "abcd"},
      {"{} and {}", {"x", nullptr, nullptr, nullptr}, "x and {}"},  // nothing left to fill
      {"{{}} {}", {"v", nullptr, nullptr, nullptr}, "{} v"},
      {"{", {"v", nullptr, nullptr, nullptr}, "{"},
      {"{}", {"", nullptr, nullptr, nullptr}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(take(__vesk_format(c.fmt, c.args[0], c.args[1], c.args[2], c.args[3])), c.expected) << c.fmt;
  }
  // A null format still gives an owned empty text, which take can free.
  EXPECT_EQ(take(__vesk_format(nullptr, nullptr, nullptr, nullptr, nullptr)), "");
}

TEST(RuntimeSys, ConvertsValuesToText) {
  EXPECT_EQ(take(__vesk_i_to_s(0)), "0");
  EXPECT_EQ(take(__vesk_i_to_s(-42)), "-42");
  // The smallest value has no positive counterpart in 64 bits, so printing it by negating first
  // would overflow.
  EXPECT_EQ(take(__vesk_i_to_s(std::numeric_limits<int64_t>::min())), "-9223372036854775808");
  const __int128 big = static_cast<__int128>(1) << 100;
  // The bit is shifted as unsigned and then cast, giving -2^127, the 128-bit counterpart of the
  // case above.
  const __int128 min128 = static_cast<__int128>(static_cast<unsigned __int128>(1) << 127);
  EXPECT_EQ(take(__vesk_i128_to_s(big)), "1267650600228229401496703205376");
  EXPECT_EQ(take(__vesk_i128_to_s(-big)), "-1267650600228229401496703205376");
  EXPECT_EQ(take(__vesk_i128_to_s(min128)), "-170141183460469231731687303715884105728");
  EXPECT_EQ(take(__vesk_u128_to_s(~static_cast<unsigned __int128>(0))), "340282366920938463463374607431768211455");
  EXPECT_EQ(take(__vesk_u128_to_s(0)), "0");
  EXPECT_EQ(take(__vesk_f_to_s(2.5)), "2.5");
  EXPECT_EQ(take(__vesk_f_to_s(1e300)), "1e+300");
  EXPECT_EQ(take(__vesk_b_to_s(1)), "true");
  EXPECT_EQ(take(__vesk_b_to_s(0)), "false");
  // Any nonzero value counts as true, not just 1.
  EXPECT_EQ(take(__vesk_b_to_s(7)), "true");
}

TEST(RuntimeSys, ArgumentsAndEnvironmentComeBackAsOwnedCopies) {
  char a0[] = "prog", a1[] = "first";
  char* argv[] = {a0, a1, nullptr};
  __vesk_set_args(2, argv);
  EXPECT_EQ(__vesk_arg_count(), 2);
  EXPECT_EQ(take(__vesk_arg_at(1)), "first");
  // Index 2 equals the count and is already out of range; like -1 it gives an empty text, not
  // null.
  EXPECT_EQ(take(__vesk_arg_at(2)), "");
  EXPECT_EQ(take(__vesk_arg_at(-1)), "");
  // argv lives on this test's stack, so the runtime is pointed away from it before the test
  // returns.
  __vesk_set_args(0, nullptr);
  EXPECT_EQ(__vesk_arg_count(), 0);

  ::setenv("VESK_RUNTIME_TEST_VAR", "value", 1);
  EXPECT_EQ(take(__vesk_env("VESK_RUNTIME_TEST_VAR")), "value");
  ::unsetenv("VESK_RUNTIME_TEST_VAR");
  // An unset variable reads as empty text, so callers cannot tell it from one set to nothing.
  EXPECT_EQ(take(__vesk_env("VESK_RUNTIME_TEST_VAR")), "");
}

// Stands for a leak checker's report: an exit handler registered before main
// that ends the process without flushing stdio.
void end_like_a_leak_report() { std::_Exit(23); }

TEST(RuntimeSys, OutputSurvivesAnExitHandlerThatEndsTheProcess) {
  const std::string path = ::testing::TempDir() + "vesk_flush_at_exit.txt";
  // Exit handlers run in reverse order of registration, so one that __vesk_set_args registers runs
  // before end_like_a_leak_report. The text has no newline and stays in the stdio buffer; since
  // _Exit does not flush, it reaches the file only if it is flushed before that handler. The block
  // runs in a child process, so the parent's stdout is not redirected.
  EXPECT_EXIT(
      {
        if (!std::freopen(path.c_str(), "w", stdout)) std::_Exit(2);
        std::atexit(end_like_a_leak_report);
        __vesk_set_args(0, nullptr);
        std::fputs("printed before the report", stdout);
        std::exit(0);
      },
      ::testing::ExitedWithCode(23), "");
  // The child has ended by now, so the file holds whatever was flushed before _Exit.
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[64] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  std::remove(path.c_str());
  EXPECT_EQ(std::string(buf, n), "printed before the report");
}

TEST(RuntimeSys, ClocksAndSleep) {
  int64_t start = __vesk_time_mono_ms();
  __vesk_sleep_ms(20);
  // Only a lower bound is checked, since a busy machine may sleep longer.
  EXPECT_GE(__vesk_time_mono_ms() - start, 20);
  EXPECT_GT(__vesk_time_wall_ms(), int64_t{1600000000000});  // after 2020
  __vesk_sleep_ms(-5);                                       // returns at once
}

TEST(RuntimeSys, RandomNumbersStayInRangeAndFollowTheSeed) {
  struct Case {
    int64_t low, high;
  };
  const Case cases[] = {
      {1, 6}, {6, 1}, {-3, 3}, {5, 5}, {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}};
  for (Case c : cases) {
    // Bounds may come in either order, as in {6, 1}. The full 64-bit range holds 2^64 values, a
    // count that wraps to 0 in 64 bits.
    int64_t lo = std::min(c.low, c.high), hi = std::max(c.low, c.high);
    for (int i = 0; i < 500; i++) {
      int64_t r = __vesk_rand_range(c.low, c.high);
      ASSERT_GE(r, lo);
      ASSERT_LE(r, hi);
    }
  }
  bool seen[6] = {};
  // Subtracting 1 maps 1..6 onto indexes 0..5. The chance of missing a given value in 1000 fair
  // draws is (5/6)^1000, about 10^-79.
  for (int i = 0; i < 1000; i++) seen[__vesk_rand_range(1, 6) - 1] = true;
  for (bool s : seen) EXPECT_TRUE(s) << "both bounds are included";

  __vesk_seed(1234);
  std::vector<int64_t> first;
  for (int i = 0; i < 5; i++) first.push_back(__vesk_rand());
  // The same seed must restart the sequence, so the next five draws repeat the first five.
  __vesk_seed(1234);
  for (int64_t v : first) {
    EXPECT_EQ(__vesk_rand(), v);
    EXPECT_GE(v, 0);
  }
  // Without this, later draws in the process would carry on from the fixed seed.
  __vesk_seed_time();
}

// Lays out an array as an 8-byte length followed by the elements and returns the address of the
// first element. Three doubles take 8 + 24 = 32 bytes. The result is not the start of the malloc
// block, so it goes to __vesk_array_free_data, never to std::free.
template <typename T>
T* make_array(std::vector<T> values) {
  auto* block = static_cast<int64_t*>(std::malloc(8 + values.size() * sizeof(T)));
  block[0] = static_cast<int64_t>(values.size());
  std::memcpy(block + 1, values.data(), values.size() * sizeof(T));
  return reinterpret_cast<T*>(block + 1);
}

template <typename T>
std::vector<T> values_of(T* data) {
  return std::vector<T>(data, data + array_len(data));
}

TEST(RuntimeSys, SortsInPlaceByElementKind) {
  // The minimum value would expose a comparison by subtraction, which overflows.
  int32_t* i32 = make_array<int32_t>({3, -1, 2, std::numeric_limits<int32_t>::min()});
  EXPECT_EQ(__vesk_sort_i32(i32), i32);
  EXPECT_EQ(values_of(i32), (std::vector<int32_t>{std::numeric_limits<int32_t>::min(), -1, 2, 3}));
  // 2^40 does not fit in 32 bits, so comparing truncated values would misplace it.
  int64_t* i64 = make_array<int64_t>({int64_t{1} << 40, -5, 0});
  __vesk_sort_i64(i64);
  EXPECT_EQ(values_of(i64), (std::vector<int64_t>{-5, 0, int64_t{1} << 40}));
  double* f64 = make_array<double>({2.5, -1.0, 0.5});
  __vesk_sort_f64(f64);
  EXPECT_EQ(values_of(f64), (std::vector<double>{-1.0, 0.5, 2.5}));
  for (void* a : {static_cast<void*>(i32), static_cast<void*>(i64), static_cast<void*>(f64)}) __vesk_array_free_data(a);

  void* s = __vesk_array_new_ptr();
  for (const char* t : {"pear", "apple", "fig"}) s = __vesk_array_push_ptr(s, t);
  __vesk_sort_str(static_cast<char**>(s));
  char** items = static_cast<char**>(s);
  EXPECT_STREQ(items[0], "apple");
  EXPECT_STREQ(items[2], "pear");
  __vesk_array_free_ptr(s);

  // Read as signed bytes, 200 and 255 would be -56 and -1 and sort before 0; the wider unsigned
  // cases check the same.
  uint8_t* u8 = make_array<uint8_t>({200, 3, 255, 0});
  __vesk_sort_u8(u8);
  EXPECT_EQ(values_of(u8), (std::vector<uint8_t>{0, 3, 200, 255}));
  int8_t* i8 = make_array<int8_t>({5, -128, 0});
  __vesk_sort_i8(i8);
  EXPECT_EQ(values_of(i8), (std::vector<int8_t>{-128, 0, 5}));
  int16_t* i16 = make_array<int16_t>({300, -300});
  __vesk_sort_i16(i16);
  EXPECT_EQ(values_of(i16), (std::vector<int16_t>{-300, 300}));
  uint16_t* u16 = make_array<uint16_t>({65535, 1});
  __vesk_sort_u16(u16);
  EXPECT_EQ(values_of(u16), (std::vector<uint16_t>{1, 65535}));
  uint32_t* u32 = make_array<uint32_t>({4000000000u, 7});
  __vesk_sort_u32(u32);
  EXPECT_EQ(values_of(u32), (std::vector<uint32_t>{7, 4000000000u}));
  uint64_t* u64 = make_array<uint64_t>({~uint64_t{0}, 2});
  __vesk_sort_u64(u64);
  EXPECT_EQ(values_of(u64), (std::vector<uint64_t>{2, ~uint64_t{0}}));
  float* f32 = make_array<float>({0.5f, -2.0f});
  __vesk_sort_f32(f32);
  EXPECT_EQ(values_of(f32), (std::vector<float>{-2.0f, 0.5f}));
  for (void* a : {static_cast<void*>(u8), static_cast<void*>(i8), static_cast<void*>(i16), static_cast<void*>(u16),
                  static_cast<void*>(u32), static_cast<void*>(u64), static_cast<void*>(f32)})
    __vesk_array_free_data(a);

  // Sorting an array of length zero must leave it valid to free.
  void* empty = __vesk_array_new_ptr();
  __vesk_sort_str(static_cast<char**>(empty));
  __vesk_array_free_ptr(empty);
}

}  // namespace
