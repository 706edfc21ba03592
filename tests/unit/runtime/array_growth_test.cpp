// Arrays grown by many pushes: contents survive every move of the block,
// pops leave room that later pushes reuse, and copies of a grown array are
// arrays of their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime_api.h"

namespace {

// An array block as generated code allocates one: exactly the count header and
// the elements, no room to spare.
int32_t* exact_i32_array(std::initializer_list<int32_t> values) {
  auto* block = static_cast<int64_t*>(std::malloc(8 + values.size() * sizeof(int32_t)));
  block[0] = static_cast<int64_t>(values.size());
  auto* data = reinterpret_cast<int32_t*>(block + 1);
  std::copy(values.begin(), values.end(), data);
  return data;
}

int32_t value_at(int64_t i) { return static_cast<int32_t>(i * 7 - 3); }

// A push that reallocated the block every time would move the data pointer at
// nearly every push under the sanitizers' allocators; growth by a factor moves
// it a few dozen times at most for a hundred thousand pushes.
TEST(RuntimeArrayGrowth, ManyPushesMoveTheBlockRarelyAndKeepEveryElement) {
  constexpr int64_t kCount = 100000;
  int32_t* a = nullptr;
  int moves = 0;
  for (int64_t i = 0; i < kCount; i++) {
    int32_t* before = a;
    a = __vesk_array_push_i32(a, value_at(i));
    if (a != before) moves++;
  }
  EXPECT_LT(moves, 64);
  ASSERT_EQ(array_len(a), kCount);
  for (int64_t i = 0; i < kCount; i++) ASSERT_EQ(a[i], value_at(i)) << "at " << i;
  __vesk_array_free_data(a);
}

// Pops shrink the count only; the pushes after them overwrite the popped
// slots in place, and the elements below stay as they were.
TEST(RuntimeArrayGrowth, PushesAfterPopsReuseTheRoomAndKeepTheRest) {
  int64_t* a = nullptr;
  for (int64_t i = 0; i < 1000; i++) a = __vesk_array_push_i64(a, i * i);
  for (int64_t i = 999; i >= 400; i--) ASSERT_EQ(__vesk_array_pop_i64(a), i * i);
  ASSERT_EQ(array_len(a), 400);
  int64_t* kept = a;
  for (int64_t i = 0; i < 600; i++) a = __vesk_array_push_i64(a, -i);
  EXPECT_EQ(a, kept) << "the room the pops left is reused without moving";
  ASSERT_EQ(array_len(a), 1000);
  for (int64_t i = 0; i < 400; i++) ASSERT_EQ(a[i], i * i);
  for (int64_t i = 0; i < 600; i++) ASSERT_EQ(a[400 + i], -i);

  // Emptied completely, the array grows again from its first slot.
  while (array_len(a) > 0) __vesk_array_pop_i64(a);
  a = __vesk_array_push_i64(a, 42);
  ASSERT_EQ(array_len(a), 1);
  EXPECT_EQ(a[0], 42);
  __vesk_array_free_data(a);
}

// Every width and the pointer arrays grow the same way.
TEST(RuntimeArrayGrowth, EveryElementKindGrowsIntact) {
  constexpr int kCount = 5000;
  int8_t* b = nullptr;
  int16_t* h = nullptr;
  float* f = nullptr;
  double* d = nullptr;
  void* s = __vesk_array_new_ptr();
  void* raw = nullptr;
  for (int i = 0; i < kCount; i++) {
    b = __vesk_array_push_i8(b, static_cast<int8_t>(i % 101));
    h = __vesk_array_push_i16(h, static_cast<int16_t>(i - 2000));
    f = __vesk_array_push_f32(f, static_cast<float>(i) / 4);
    d = __vesk_array_push_f64(d, i * 0.5);
    s = __vesk_array_push_ptr(s, std::to_string(i).c_str());
    raw = __vesk_array_push_raw(raw, reinterpret_cast<void*>(static_cast<intptr_t>(i + 1)));
  }
  for (void* arr :
       {static_cast<void*>(b), static_cast<void*>(h), static_cast<void*>(f), static_cast<void*>(d), s, raw}) {
    ASSERT_EQ(array_len(arr), kCount);
  }
  for (int i = 0; i < kCount; i++) {
    ASSERT_EQ(b[i], i % 101);
    ASSERT_EQ(h[i], i - 2000);
    ASSERT_EQ(f[i], static_cast<float>(i) / 4);
    ASSERT_EQ(d[i], i * 0.5);
    ASSERT_STREQ(static_cast<char**>(s)[i], std::to_string(i).c_str());
    ASSERT_EQ(static_cast<void**>(raw)[i], reinterpret_cast<void*>(static_cast<intptr_t>(i + 1)));
  }
  char* last = __vesk_array_pop_ptr(s);
  EXPECT_STREQ(last, std::to_string(kCount - 1).c_str());
  std::free(last);
  s = __vesk_array_push_ptr(s, "again");
  EXPECT_STREQ(static_cast<char**>(s)[kCount - 1], "again");
  __vesk_array_free_data(b);
  __vesk_array_free_data(h);
  __vesk_array_free_data(f);
  __vesk_array_free_data(d);
  __vesk_array_free_ptr(s);
  __vesk_array_free_data(raw);
}

// Blocks allocated to the exact size (array literals, copies) have no spare
// room: the first push must grow them and keep what they held.
TEST(RuntimeArrayGrowth, ExactBlocksGrowOnTheirFirstPush) {
  int32_t* a = exact_i32_array({4, 5, 6});
  for (int32_t v = 7; v < 200; v++) a = __vesk_array_push_i32(a, v);
  ASSERT_EQ(array_len(a), 196);
  for (int32_t i = 0; i < 196; i++) ASSERT_EQ(a[i], i + 4);
  __vesk_array_free_data(a);

  int32_t* empty = exact_i32_array({});
  empty = __vesk_array_push_i32(empty, -1);
  ASSERT_EQ(array_len(empty), 1);
  EXPECT_EQ(empty[0], -1);
  __vesk_array_free_data(empty);
}

// A copy of a grown array holds its count and elements, and each side then
// grows and shrinks without touching the other.
TEST(RuntimeArrayGrowth, CopiesOfAGrownArrayAreIndependent) {
  int32_t* a = nullptr;
  for (int64_t i = 0; i < 3000; i++) a = __vesk_array_push_i32(a, value_at(i));
  __vesk_array_pop_i32(a);
  auto* copy = static_cast<int32_t*>(__vesk_array_dup_data(a, sizeof(int32_t)));
  ASSERT_EQ(array_len(copy), 2999);
  EXPECT_EQ(std::memcmp(copy, a, 2999 * sizeof(int32_t)), 0);
  for (int i = 0; i < 100; i++) copy = __vesk_array_push_i32(copy, -i);
  a = __vesk_array_push_i32(a, 77);
  EXPECT_EQ(array_len(a), 3000);
  EXPECT_EQ(a[2999], 77);
  EXPECT_EQ(array_len(copy), 3099);
  EXPECT_EQ(copy[2999], 0);
  EXPECT_EQ(copy[3098], -99);
  __vesk_array_free_data(a);
  __vesk_array_free_data(copy);

  void* s = nullptr;
  for (int i = 0; i < 500; i++) s = __vesk_array_push_ptr(s, std::to_string(i).c_str());
  void* scopy = __vesk_array_dup_ptr(s);
  __vesk_array_free_ptr(s);
  ASSERT_EQ(array_len(scopy), 500);
  for (int i = 0; i < 500; i++) ASSERT_STREQ(static_cast<char**>(scopy)[i], std::to_string(i).c_str());
  scopy = __vesk_array_push_ptr(scopy, "tail");
  EXPECT_STREQ(static_cast<char**>(scopy)[500], "tail");
  __vesk_array_free_ptr(scopy);
}

// Splitting into many pieces grows the result the same way.
TEST(RuntimeArrayGrowth, SplitIntoManyPieces) {
  std::string text;
  for (int i = 0; i < 2000; i++) text += (i ? "," : "") + std::to_string(i);
  void* parts = __vesk_str_split(text.c_str(), ",");
  ASSERT_EQ(array_len(parts), 2000);
  for (int i = 0; i < 2000; i++) ASSERT_STREQ(static_cast<char**>(parts)[i], std::to_string(i).c_str());
  __vesk_array_free_ptr(parts);
}

}  // namespace
