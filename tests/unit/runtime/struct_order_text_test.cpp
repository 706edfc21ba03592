// Printed forms and the stable sort of struct arrays, whose elements are
// pointers to structs the lowering's generated functions read.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime_api.h"

namespace {

// Builds arrays of pointers to small structs, hands them to the runtime with a printing or
// comparing function, and checks the text or order that comes back. array_of fills each block from
// a vector that keeps owning the structs, and fn_ptr turns item_text or by_key into the untyped
// pointer the runtime takes. Later tests expect the same three-way answer, -1, 0 or 1, for
// strings, nested arrays and single references.
struct Item {
  int32_t key;
  int32_t tag;
};

// Returns a malloc block the caller has to free; key -1 gives I(-1), five characters plus the
// terminator.
char* item_text(void* p) {
  const Item* it = static_cast<const Item*>(p);
  std::string s = "I(" + std::to_string(it->key) + ")";
  char* out = static_cast<char*>(std::malloc(s.size() + 1));
  std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

// Two comparisons give exactly -1, 0 or 1 and cannot overflow, as x - y could for keys far apart:
// 3 against -1 is 1 - 0 = 1.
int32_t by_key(void* a, void* b) {
  int32_t x = static_cast<Item*>(a)->key, y = static_cast<Item*>(b)->key;
  return (x > y) - (x < y);
}

// A static_cast cannot turn a function pointer into void*, so its bytes are copied; the assertion
// stops the build where the sizes differ.
template <typename F>
void* fn_ptr(F* f) {
  void* p;
  static_assert(sizeof p == sizeof f);
  std::memcpy(&p, &f, sizeof p);
  return p;
}

// The block holds addresses into items, so the vector must outlive it and must not reallocate
// meanwhile. With no items nothing is pushed and the result is null.
void* array_of(std::vector<Item>& items) {
  void* data = nullptr;
  for (Item& it : items) data = __vesk_array_push_raw(data, &it);
  return data;
}

TEST(RuntimeStructArrays, PrintedFormsAndQuotedStrings) {
  std::vector<Item> items{{3, 0}, {-1, 0}};
  void* data = array_of(items);
  char* t = __vesk_struct_array_to_s(data, fn_ptr(item_text));
  EXPECT_STREQ(t, "[I(3), I(-1)]");
  std::free(t);
  __vesk_array_free_data(data);

  t = __vesk_struct_array_to_s(nullptr, fn_ptr(item_text));
  EXPECT_STREQ(t, "null");
  std::free(t);

  // Null prints bare while the empty string prints as two quotes, so the two stay distinct.
  for (auto [in, out] : std::vector<std::pair<const char*, const char*>>{
           {"a\"b", "\"a\\\"b\""}, {"", "\"\""}, {"\\", "\"\\\\\""}, {nullptr, "null"}}) {
    t = __vesk_str_quote(in);
    EXPECT_STREQ(t, out);
    std::free(t);
  }
}

// Equal keys keep their order (tags ascend within a key); lengths around
// the merge widths, the empty array and a single element all come back sorted.
TEST(RuntimeStructArrays, SortIsStableAndInPlace) {
  for (int n : {0, 1, 2, 3, 7, 8, 9, 33}) {
    std::vector<Item> items;
    for (int i = 0; i < n; ++i) items.push_back({(i * 7) % 5, i});
    // array_of would give null for no items, so a push and a pop make a real block of length zero.
    void* data = n == 0 ? __vesk_array_push_raw(nullptr, nullptr) : array_of(items);
    if (n == 0) (void)__vesk_array_pop_ptr(data);
    EXPECT_EQ(__vesk_sort_structs(data, fn_ptr(by_key)), data);
    Item** sorted = static_cast<Item**>(data);
    for (int i = 1; i < n; ++i) {
      // Tags are the original positions. For n = 7 the keys are 0, 2, 4, 1, 3, 0, 2, so the tags
      // must come out as 0, 5, 3, 1, 6, 4, 2.
      ASSERT_TRUE(sorted[i - 1]->key < sorted[i]->key ||
                  (sorted[i - 1]->key == sorted[i]->key && sorted[i - 1]->tag < sorted[i]->tag))
          << "n=" << n << " at " << i;
    }
    __vesk_array_free_data(data);
  }
  EXPECT_EQ(__vesk_sort_structs(nullptr, fn_ptr(by_key)), nullptr);
}

TEST(RuntimeStructArrays, StringFieldOrder) {
  EXPECT_EQ(__vesk_str_order("a", "b"), -1);
  EXPECT_EQ(__vesk_str_order("b", "a"), 1);
  EXPECT_EQ(__vesk_str_order("ab", "ab"), 0);
  EXPECT_EQ(__vesk_str_order(nullptr, ""), -1);
  EXPECT_EQ(__vesk_str_order("", nullptr), 1);
  EXPECT_EQ(__vesk_str_order(nullptr, nullptr), 0);
}

// Arrays order by their first differing element, a prefix first and null
// before any array; rows compare row by row; NaN counts as equal.
TEST(RuntimeStructArrays, ArrayOrder) {
  auto ints = [](std::vector<int32_t> xs) {
    // The push and pop leave a non-null block even for an empty list, so the {} case compares an
    // empty array, not null.
    int32_t* data = __vesk_array_push_i32(nullptr, 0);
    (void)__vesk_array_pop_i32(data);
    for (int32_t x : xs) data = __vesk_array_push_i32(data, x);
    return data;
  };
  struct Case {
    std::vector<int32_t> a, b;
    int32_t want;
  };
  for (const Case& c : std::vector<Case>{{{1, 2}, {1, 3}, -1},
                                         {{1, 2}, {1, 2}, 0},
                                         {{1, 2}, {1}, 1},
                                         {{}, {0}, -1},
                                         {{-5}, {3}, -1},
                                         {{7, 0}, {6, 9}, 1}}) {
    int32_t* a = ints(c.a);
    int32_t* b = ints(c.b);
    EXPECT_EQ(__vesk_array_order(a, b, 0, 0), c.want);
    // Swapping the operands must flip the sign, which also covers the opposite direction of each
    // case.
    EXPECT_EQ(__vesk_array_order(b, a, 0, 0), -c.want);
    // The same pair one level down, as the only rows of two arrays.
    void* ra = __vesk_array_push_raw(nullptr, a);
    void* rb = __vesk_array_push_raw(nullptr, b);
    EXPECT_EQ(__vesk_array_order(ra, rb, 0, 1), c.want);
    // The comparator gets the addresses of the elements, not their values, so it reads through
    // both pointers.
    EXPECT_EQ(__vesk_array_with_order(a, b, 4, fn_ptr(+[](void* x, void* y) -> int32_t {
                                        int32_t l = *static_cast<int32_t*>(x), r = *static_cast<int32_t*>(y);
                                        return (l > r) - (l < r);
                                      })),
              c.want);
    // The outer arrays hold only pointers to a and b, which are freed on their own afterwards.
    __vesk_array_free_data(ra);
    __vesk_array_free_data(rb);
    __vesk_array_free_data(a);
    __vesk_array_free_data(b);
  }
  int32_t* empty = ints({});
  EXPECT_EQ(__vesk_array_order(nullptr, empty, 0, 0), -1);
  __vesk_array_free_data(empty);
  EXPECT_EQ(__vesk_array_order(nullptr, nullptr, 0, 0), 0);

  double* fs = __vesk_array_push_f64(nullptr, std::nan(""));
  double* gs = __vesk_array_push_f64(nullptr, 1.0);
  EXPECT_EQ(__vesk_array_order(fs, gs, 2, 0), 0);
  __vesk_array_free_data(fs);
  __vesk_array_free_data(gs);

  void* ss = __vesk_array_push_ptr(__vesk_array_new_ptr(), "pear");
  void* ts = __vesk_array_push_ptr(__vesk_array_new_ptr(), "apple");
  EXPECT_EQ(__vesk_array_order(ss, ts, 4, 0), 1);
  __vesk_array_free_ptr(ss);
  __vesk_array_free_ptr(ts);
}

// by_key dereferences both arguments, so a null on either side has to be settled before it is
// called.
TEST(RuntimeStructArrays, OptionalReferencesOrderNullFirst) {
  Item x{1, 0}, y{2, 0};
  EXPECT_EQ(__vesk_ref_order(&x, &y, fn_ptr(by_key)), -1);
  EXPECT_EQ(__vesk_ref_order(&y, &x, fn_ptr(by_key)), 1);
  EXPECT_EQ(__vesk_ref_order(nullptr, &x, fn_ptr(by_key)), -1);
  EXPECT_EQ(__vesk_ref_order(&x, nullptr, fn_ptr(by_key)), 1);
  EXPECT_EQ(__vesk_ref_order(nullptr, nullptr, fn_ptr(by_key)), 0);
}

}  // namespace
