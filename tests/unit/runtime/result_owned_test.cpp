// A Result that owns a copy of a collection, enum or Json payload: the
// caller keeps what it passed, every unwrap and every copy of the record is
// a copy of its own, and each is released once (ASan reports a leak or a
// second release).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "runtime_api.h"

extern "C" {
void* __vesk_ok_owned(void* value, int32_t kind, int64_t elem_size, void* copy, void* release, void* elem_clone,
                      void* elem_drop);
void* __vesk_unwrap_owned(void* result);
void __vesk_result_free(void* result);
void* __vesk_result_dup(void* result);
void* __vesk_enum_s(int32_t tag, const char* text);
const char* __vesk_enum_data_s(void* value);
void* __vesk_enum_dup(void* value);
void __vesk_enum_free(void* value);
void __vesk_array_free_nested(void* data);
}

namespace {

using ::testing::ExitedWithCode;

template <class F>
void* fn(F* f) {
  return reinterpret_cast<void*>(f);
}

TEST(RuntimeResultOwned, ArrayPayloadsAreCopiedInAndOut) {
  int64_t* nums = nullptr;
  for (int64_t i = 0; i < 3; i++) nums = __vesk_array_push_i64(nums, i * 10);
  void* r = __vesk_ok_owned(nums, 1, sizeof(int64_t), fn(&__vesk_array_dup_data), fn(&__vesk_array_free_data), nullptr,
                            nullptr);
  // The caller's array is its own: changing or releasing it leaves the record's.
  nums[0] = 99;
  __vesk_array_free_data(nums);
  auto* a = static_cast<int64_t*>(__vesk_unwrap_owned(r));
  auto* b = static_cast<int64_t*>(__vesk_unwrap_owned(r));
  ASSERT_NE(a, b);
  ASSERT_EQ(array_len(a), 3);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[2], 20);
  void* copy = __vesk_result_dup(r);
  __vesk_result_free(r);
  auto* c = static_cast<int64_t*>(__vesk_unwrap_owned(copy));
  EXPECT_EQ(c[1], 10);
  for (void* x : {static_cast<void*>(a), static_cast<void*>(b), static_cast<void*>(c)}) __vesk_array_free_data(x);
  __vesk_result_free(copy);

  void* texts = __vesk_array_new_ptr();
  texts = __vesk_array_push_ptr(texts, "ann");
  void* t = __vesk_ok_owned(texts, 2, 0, fn(&__vesk_array_dup_ptr), fn(&__vesk_array_free_ptr), nullptr, nullptr);
  __vesk_array_free_ptr(texts);
  auto* got = static_cast<char**>(__vesk_unwrap_owned(t));
  __vesk_result_free(t);
  EXPECT_STREQ(got[0], "ann");
  __vesk_array_free_ptr(got);
}

// An array of arrays is copied row by row with the row copy it is given.
TEST(RuntimeResultOwned, RowsAreCopiedOneByOne) {
  int32_t* row = __vesk_array_push_i32(nullptr, 7);
  void* rows = __vesk_array_push_raw(nullptr, row);
  rows = __vesk_array_push_raw(rows, nullptr);
  void* r = __vesk_ok_owned(rows, 13, sizeof(int32_t), fn(&__vesk_array_dup_data), fn(&__vesk_array_free_nested),
                            nullptr, nullptr);
  __vesk_array_free_nested(rows);
  auto** got = static_cast<int32_t**>(__vesk_unwrap_owned(r));
  __vesk_result_free(r);
  ASSERT_EQ(array_len(got), 2);
  EXPECT_EQ(got[0][0], 7);
  EXPECT_EQ(got[1], nullptr);
  __vesk_array_free_nested(got);
}

TEST(RuntimeResultOwned, EnumPayloadOutlivesItsRecord) {
  void* e = __vesk_enum_s(1, "label");
  void* r = __vesk_ok_owned(e, 6, 0, fn(&__vesk_enum_dup), fn(&__vesk_enum_free), nullptr, nullptr);
  __vesk_enum_free(e);
  void* got = __vesk_unwrap_owned(r);
  __vesk_result_free(r);
  EXPECT_STREQ(__vesk_enum_data_s(got), "label");
  __vesk_enum_free(got);
  // A null payload stays null through copies and releases.
  void* none = __vesk_ok_owned(nullptr, 6, 0, fn(&__vesk_enum_dup), fn(&__vesk_enum_free), nullptr, nullptr);
  EXPECT_EQ(__vesk_unwrap_owned(none), nullptr);
  __vesk_result_free(__vesk_result_dup(none));
  __vesk_result_free(none);
}

TEST(RuntimeResultOwned, MisuseEndsTheProgramWithAMessage) {
  EXPECT_EXIT(__vesk_ok_owned(nullptr, 42, 0, fn(&__vesk_enum_dup), fn(&__vesk_enum_free), nullptr, nullptr),
              ExitedWithCode(1), "a result payload of unknown kind 42");
  EXPECT_EXIT(
      __vesk_ok_owned(nullptr, 3, 0, fn(&__vesk_array_dup_structs), fn(&__vesk_array_free_data), nullptr, nullptr),
      ExitedWithCode(1), "an owned result payload without its copy and release");
  EXPECT_EXIT(__vesk_unwrap_owned(__vesk_ok_p(nullptr)), ExitedWithCode(1),
              "a copy of a result payload the result does not own");
  EXPECT_EXIT(__vesk_unwrap_owned(__vesk_err_s("gone")), ExitedWithCode(1), "unwrap of an Err result: gone");
}

}  // namespace
