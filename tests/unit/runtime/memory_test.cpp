// Arrays, generation headers, closures, text lists, results and enum values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime_api.h"

namespace {

// Reads the count from the header just before the data, so data must not be null. The strings are
// copied out, which lets a test compare them after the array changes. A null element becomes
// "<null>", so it can't be mistaken for an empty string.
std::vector<std::string> strings_of(void* data) {
  std::vector<std::string> out;
  char** items = static_cast<char**>(data);
  for (int64_t i = 0; i < array_len(data); i++) out.emplace_back(items[i] ? items[i] : "<null>");
  return out;
}

// An empty array in the format generated code makes: 8 bytes holding 0.
int32_t* empty_i32_array() {
  // There is room for the header and nothing else. The returned pointer is one past the end of the
  // block, so no element may be read through it until a push has returned a larger array.
  auto* block = static_cast<int64_t*>(std::malloc(8));
  block[0] = 0;
  // One int64_t step skips the 8-byte header, which puts the count at index -1 when the data is
  // viewed as int64_t. That is where array_len looks for it.
  return reinterpret_cast<int32_t*>(block + 1);
}

TEST(RuntimeArray, PushAndPopIntegersKeepTheCountHeader) {
  int32_t* a = empty_i32_array();
  // A push may move the array to a larger block, so its result has to replace the old pointer.
  // Keeping the old one could leave a pointer to released memory.
  for (int32_t v : {5, -7, 9}) a = __vesk_array_push_i32(a, v);
  ASSERT_EQ(array_len(a), 3);
  EXPECT_EQ(a[0], 5);
  EXPECT_EQ(a[1], -7);
  // Pop takes the last element and lowers the count in the header from 3 to 2. It returns the
  // value rather than a pointer, so the array stays where it is.
  EXPECT_EQ(__vesk_array_pop_i32(a), 9);
  EXPECT_EQ(array_len(a), 2);
  // The slot that 9 left is filled again: with a count of 2, the new value lands at index 2.
  a = __vesk_array_push_i32(a, 11);
  EXPECT_EQ(array_len(a), 3);
  EXPECT_EQ(a[2], 11);
  __vesk_array_free_data(a);

  // A null array (moved out of its variable) reads as empty and can grow.
  int32_t* b = __vesk_array_push_i32(nullptr, 1);
  EXPECT_EQ(array_len(b), 1);
  __vesk_array_free_data(b);
}

// Each width keeps its own element size: the values come back whole.
TEST(RuntimeArray, PushAndPopAtEveryWidth) {
  // 1 << 40 doesn't fit in 32 bits. If a push or pop went through a 32-bit value, its low half, 0,
  // would come back instead.
  int64_t* l = __vesk_array_push_i64(nullptr, int64_t{1} << 40);
  l = __vesk_array_push_i64(l, -3);
  EXPECT_EQ(array_len(l), 2);
  EXPECT_EQ(l[0], int64_t{1} << 40);
  EXPECT_EQ(__vesk_array_pop_i64(l), -3);
  EXPECT_EQ(__vesk_array_pop_i64(l), int64_t{1} << 40);
  // Popping the last element leaves an empty array, not a null one, so the block must still be
  // released.
  EXPECT_EQ(array_len(l), 0);
  __vesk_array_free_data(l);

  double* d = __vesk_array_push_f64(nullptr, 2.5);
  // 2.5, -0.125 and the float 1.5 below have exact binary forms, so comparing them with EXPECT_EQ
  // needs no tolerance.
  d = __vesk_array_push_f64(d, -0.125);
  EXPECT_EQ(__vesk_array_pop_f64(d), -0.125);
  EXPECT_EQ(d[0], 2.5);
  __vesk_array_free_data(d);

  float* f = __vesk_array_push_f32(nullptr, 1.5f);
  EXPECT_EQ(__vesk_array_pop_f32(f), 1.5f);
  __vesk_array_free_data(f);

  int8_t* b = nullptr;
  for (int8_t v : {int8_t{1}, int8_t{0}, int8_t{-1}}) b = __vesk_array_push_i8(b, v);
  EXPECT_EQ(array_len(b), 3);
  EXPECT_EQ(__vesk_array_pop_i8(b), -1);
  // With one-byte elements, index 1 holds the middle value, 0. A wrong stride would read a
  // neighbour, 1 or -1, or run past the elements.
  EXPECT_EQ(b[1], 0);
  __vesk_array_free_data(b);

  // -30000 fits in 16 bits, whose lowest value is -32768, but not in 8, so a cut to one byte would
  // show.
  int16_t* h = __vesk_array_push_i16(nullptr, -30000);
  EXPECT_EQ(__vesk_array_pop_i16(h), -30000);
  __vesk_array_free_data(h);
}

// The array carries a count but no element type, so the second argument tells the printer how to
// read the data: here 0 is int32_t, 2 is double, 3 is a byte shown as true or false, and 4 is
// strings. The third is the nesting depth. The caller frees each text.
TEST(RuntimeArray, PrintedFormsOfArrays) {
  int32_t* i32 = empty_i32_array();
  for (int32_t v : {1, -2, 3}) i32 = __vesk_array_push_i32(i32, v);
  char* t = __vesk_array_to_s(i32, 0, 0);
  EXPECT_STREQ(t, "[1, -2, 3]");
  std::free(t);

  double* d = __vesk_array_push_f64(nullptr, 2.5);
  d = __vesk_array_push_f64(d, 1e20);
  t = __vesk_array_to_s(d, 2, 0);
  EXPECT_STREQ(t, "[2.5, 1e+20]");
  std::free(t);

  // The inner call makes a one-element array from null and the outer call extends it, so no
  // intermediate pointer is left to release.
  int8_t* flags = __vesk_array_push_i8(__vesk_array_push_i8(nullptr, 1), 0);
  t = __vesk_array_to_s(flags, 3, 0);
  EXPECT_STREQ(t, "[true, false]");
  std::free(t);

  void* s = __vesk_array_new_ptr();
  // These elements exercise quoting: a quote inside the text gets a backslash, and one backslash
  // becomes two. The null added afterwards prints as a bare null, unlike the empty string, which
  // prints as a pair of quotes.
  for (const char* x : {"a\"b", "", "\\"}) s = __vesk_array_push_ptr(s, x);
  s = __vesk_array_push_ptr(s, nullptr);
  t = __vesk_array_to_s(s, 4, 0);
  EXPECT_STREQ(t, "[\"a\\\"b\", \"\", \"\\\\\", null]");
  std::free(t);

  // Nested: an array of two int arrays, one of them empty.
  void* outer = __vesk_array_push_raw(__vesk_array_push_raw(nullptr, i32), empty_i32_array());
  // Kind 0 describes the innermost elements, and depth 1 says that one level of arrays lies around
  // them.
  t = __vesk_array_to_s(outer, 0, 1);
  EXPECT_STREQ(t, "[[1, -2, 3], []]");
  std::free(t);
  // The outer array holds the i32 pointer itself, not a copy, so this call releases that row too.
  // That is why i32 is missing from the releases at the end of the test.
  __vesk_array_free_nested(outer);

  // A null array prints as null, while an empty one prints as [].
  t = __vesk_array_to_s(nullptr, 0, 0);
  EXPECT_STREQ(t, "null");
  std::free(t);
  __vesk_array_free_data(d);
  __vesk_array_free_data(flags);
  __vesk_array_free_ptr(s);
}

TEST(RuntimeArray, StringArraysOwnCopiesOfTheirElements) {
  void* a = __vesk_array_new_ptr();
  EXPECT_EQ(array_len(a), 0);
  char text[] = "alpha";
  a = __vesk_array_push_ptr(a, text);
  a = __vesk_array_push_ptr(a, "beta");
  text[0] = 'X';  // the caller's string stays the caller's
  EXPECT_EQ(strings_of(a), (std::vector<std::string>{"alpha", "beta"}));

  // The copy is taken before the pop, so the two lists must then differ: a loses "beta" and the
  // copy keeps it.
  void* copy = __vesk_array_dup_ptr(a);
  char* popped = __vesk_array_pop_ptr(a);
  EXPECT_STREQ(popped, "beta");
  std::free(popped);  // the popped string belongs to the caller
  EXPECT_EQ(strings_of(a), (std::vector<std::string>{"alpha"}));
  EXPECT_EQ(strings_of(copy), (std::vector<std::string>{"alpha", "beta"}));
  __vesk_array_free_ptr(a);
  __vesk_array_free_ptr(copy);
}

TEST(RuntimeArray, DuplicatesScalarDataByElementSize) {
  struct Case {
    int64_t elem_size;
    int64_t count;
  };
  // Element size times count gives the data length: {16, 2} is 32 bytes in a 40-byte block. {1, 0}
  // is a header with no data behind it.
  for (Case c : {Case{1, 0}, Case{1, 5}, Case{4, 3}, Case{8, 4}, Case{16, 2}}) {
    auto* block = static_cast<unsigned char*>(std::malloc(8 + c.count * c.elem_size));
    std::memcpy(block, &c.count, 8);
    // The largest case has 32 bytes, and 31 * 7 = 217 still fits in a byte. No two bytes of a case
    // are equal, so a shifted copy can't compare as equal.
    for (int64_t i = 0; i < c.count * c.elem_size; i++) block[8 + i] = static_cast<unsigned char>(i * 7);
    void* copy = __vesk_array_dup_data(block + 8, c.elem_size);
    ASSERT_EQ(array_len(copy), c.count);
    EXPECT_EQ(std::memcmp(copy, block + 8, c.count * c.elem_size), 0) << c.elem_size;
    __vesk_array_free_data(copy);
    __vesk_array_free_data(block + 8);
  }
  // Copying a null array gives null, not a new empty array, so a moved-out value keeps its state.
  EXPECT_EQ(__vesk_array_dup_data(nullptr, 4), nullptr);
  EXPECT_EQ(__vesk_array_dup_ptr(nullptr), nullptr);
}

// A copy of a nested array owns its rows: growing or releasing the original
// leaves it whole, and both releases free their own rows once (ASan checks).
TEST(RuntimeArray, NestedCopiesOwnTheirRows) {
  int32_t* row = __vesk_array_push_i32(__vesk_array_push_i32(empty_i32_array(), 4), 5);
  void* ints = __vesk_array_push_raw(__vesk_array_push_raw(nullptr, row), empty_i32_array());
  // The 4 is the size of an int32_t inside a row, not of the row pointers in the outer array. The
  // array doesn't record it, so the caller must pass it.
  void* ints_copy = __vesk_array_dup_nested(ints, 4);
  ASSERT_EQ(array_len(ints_copy), 2);
  auto** rows = static_cast<int32_t**>(ints_copy);
  EXPECT_NE(rows[0], row);
  ASSERT_EQ(array_len(rows[0]), 2);
  EXPECT_EQ(rows[0][1], 5);
  EXPECT_EQ(array_len(rows[1]), 0);
  // The original goes first on purpose. If the copy shared its rows, the read of rows[0][0] that
  // follows would touch released memory.
  __vesk_array_free_nested(ints);
  EXPECT_EQ(rows[0][0], 4);
  __vesk_array_free_nested(ints_copy);

  void* words = __vesk_array_push_ptr(__vesk_array_push_ptr(nullptr, "a"), nullptr);
  void* texts = __vesk_array_push_raw(nullptr, words);
  // The _ptr variant goes one level deeper: it copies the row and the strings in it, and a null
  // string stays null.
  void* texts_copy = __vesk_array_dup_nested_ptr(texts);
  __vesk_array_free_nested_ptr(texts);
  ASSERT_EQ(array_len(texts_copy), 1);
  EXPECT_EQ(strings_of(static_cast<void**>(texts_copy)[0]), (std::vector<std::string>{"a", "<null>"}));
  __vesk_array_free_nested_ptr(texts_copy);

  EXPECT_EQ(__vesk_array_dup_nested(nullptr, 4), nullptr);
  EXPECT_EQ(__vesk_array_dup_nested_ptr(nullptr), nullptr);
}

// A user struct with one owned string field, as its generated functions see it.
struct Named {
  // Owned by the struct: drop_named frees it, and clone_named gives the copy a string of its own.
  char* name;
};
// Counts calls of drop_named. The tests set it to 0 just before the releases they measure, since
// it is shared between them.
int drops = 0;
// Frees the field but not the struct. The struct's block came from __vesk_gen_alloc with a header
// in front, so it can't go to std::free; the runtime's array release takes care of it after this
// callback.
void drop_named(void* p) {
  drops++;
  std::free(static_cast<Named*>(p)->name);
}
// Duplicates the string as well as the struct. Copying just the pointer would make the two drops
// free the same text twice.
void* clone_named(void* p) {
  auto* copy = static_cast<Named*>(__vesk_gen_alloc(sizeof(Named)));
  copy->name = __vesk_str_dup(static_cast<Named*>(p)->name);
  return copy;
}

// Builds an array that owns generation-counted structs. An empty list gives an empty array rather
// than null, which the row test uses to tell an empty row from a moved-out one.
void* named_array(std::initializer_list<const char*> names) {
  void* a = __vesk_array_new_ptr();
  for (const char* n : names) {
    auto* s = static_cast<Named*>(__vesk_gen_alloc(sizeof(Named)));
    s->name = __vesk_str_dup(n);
    // push_raw stores this very pointer, so the array takes over the struct. push_ptr would treat
    // it as text and copy it.
    a = __vesk_array_push_raw(a, s);
  }
  return a;
}

TEST(RuntimeArray, StructArraysCloneAndDropEveryElement) {
  void* a = named_array({"ann", "bob"});
  // The runtime interface takes callbacks as untyped pointers, so the compiler can't check their
  // signature. A clone must take and return void*, and a drop must take void* and return nothing.
  void* copy = __vesk_array_dup_structs(a, reinterpret_cast<void*>(&clone_named));
  auto** items = static_cast<Named**>(a);
  auto** copies = static_cast<Named**>(copy);
  ASSERT_EQ(array_len(copy), 2);
  EXPECT_NE(items[0], copies[0]);
  EXPECT_STREQ(copies[1]->name, "bob");

  Named* first = items[0];
  // Taken before the release, because afterwards the header holds another value to compare
  // against.
  int64_t generation = __vesk_gen_of(first);
  drops = 0;
  __vesk_array_free_structs(a, reinterpret_cast<void*>(&drop_named));
  EXPECT_EQ(drops, 2);
  // The released struct's header is still readable and no longer matches.
  EXPECT_NE(__vesk_gen_of(first), generation);
  __vesk_array_free_structs(copy, reinterpret_cast<void*>(&drop_named));
  // The counter isn't reset between the two releases: 2 from the original and 2 from the copy.
  EXPECT_EQ(drops, 4);
}

TEST(RuntimeArray, RowsOfStructsCopyAndDropEveryStructOfEveryRow) {
  void* rows = __vesk_array_new_ptr();
  rows = __vesk_array_push_raw(rows, named_array({"ann", "bob"}));
  rows = __vesk_array_push_raw(rows, named_array({}));
  rows = __vesk_array_push_raw(rows, nullptr);  // a row moved out
  rows = __vesk_array_push_raw(rows, named_array({"cy"}));
  void* copy = __vesk_array_dup_rows(rows, reinterpret_cast<void*>(&clone_named));
  // The empty and null rows count too, so both keep their positions in the copy.
  ASSERT_EQ(array_len(copy), 4);
  auto** src = static_cast<void**>(rows);
  auto** dst = static_cast<void**>(copy);
  EXPECT_NE(src[0], dst[0]);
  EXPECT_EQ(dst[2], nullptr);
  ASSERT_EQ(array_len(dst[3]), 1);
  EXPECT_NE(static_cast<Named**>(dst[3])[0], static_cast<Named**>(src[3])[0]);
  EXPECT_STREQ(static_cast<Named**>(dst[3])[0]->name, "cy");

  drops = 0;
  __vesk_array_free_rows(rows, reinterpret_cast<void*>(&drop_named));
  // The rows hold 2, 0, none and 1 structs, which makes 3 drops. The copy has the same shape and
  // brings the total to 6.
  EXPECT_EQ(drops, 3);
  // The copy owns structs of its own: they are still intact.
  EXPECT_STREQ(static_cast<Named**>(dst[0])[1]->name, "bob");
  __vesk_array_free_rows(copy, reinterpret_cast<void*>(&drop_named));
  EXPECT_EQ(drops, 6);
  EXPECT_EQ(__vesk_array_dup_rows(nullptr, reinterpret_cast<void*>(&clone_named)), nullptr);
  __vesk_array_free_rows(nullptr, reinterpret_cast<void*>(&drop_named));
}

TEST(RuntimeArray, NestedArraysReleaseTheirInnerArrays) {
  void* outer = __vesk_array_new_ptr();
  outer = __vesk_array_push_raw(outer, __vesk_array_push_i32(empty_i32_array(), 1));
  outer = __vesk_array_push_raw(outer, nullptr);  // a moved-out element
  outer = __vesk_array_push_raw(outer, empty_i32_array());
  __vesk_array_free_nested(outer);

  // These rows hold strings, so the outer array needs the _ptr release, which frees the texts as
  // well as the rows. The plain nested release above suits rows of scalars.
  void* outer_ptr = __vesk_array_new_ptr();
  outer_ptr = __vesk_array_push_raw(outer_ptr, __vesk_str_split("a b", " "));
  outer_ptr = __vesk_array_push_raw(outer_ptr, __vesk_array_new_ptr());
  __vesk_array_free_nested_ptr(outer_ptr);
  // Leaks would be reported by the leak checker at exit.
}

TEST(RuntimeArray, SplitsTextIntoPieces) {
  struct Case {
    const char* text;
    const char* sep;
    std::vector<std::string> parts;
  };
  // With a separator, the pieces number one more than its occurrences: three commas in "a,b,,c"
  // give four pieces, and an empty text gives one empty piece. An empty separator cuts between
  // UTF-8 characters instead, so an empty text then gives no pieces.
  const Case cases[] = {
      {"a,b,,c", ",", {"a", "b", "", "c"}},
      {"a,", ",", {"a", ""}},
      {"", ",", {""}},
      {"abc", "x", {"abc"}},
      {"one--two--", "--", {"one", "two", ""}},
      {"abc", "", {"a", "b", "c"}},
      {"h\xc3\xa9!", "", {"h", "\xc3\xa9", "!"}},  // characters, not bytes
      {"", "", {}},
  };
  for (const Case& c : cases) {
    void* parts = __vesk_str_split(c.text, c.sep);
    EXPECT_EQ(strings_of(parts), c.parts) << '"' << c.text << "\" by \"" << c.sep << '"';
    __vesk_array_free_ptr(parts);
  }
  EXPECT_EQ(__vesk_str_dup(nullptr), nullptr);
}

TEST(RuntimeGen, HeapStructsCarryAGenerationThatReleaseChanges) {
  auto* p = static_cast<unsigned char*>(__vesk_gen_alloc(40));
  for (int i = 0; i < 40; i++) EXPECT_EQ(p[i], 0) << "zeroed";
  int64_t g = __vesk_gen_of(p);
  EXPECT_GT(g, 0);
  EXPECT_EQ(*reinterpret_cast<int64_t*>(p - 16), g);  // word 0 of the 16-byte header
  // Dirties the block so that, if the next allocation reuses it, the zero check there proves it
  // was cleared again.
  std::memset(p, 0xAB, 40);
  __vesk_gen_free(p);
  EXPECT_NE(__vesk_gen_of(p), g);

  // A later struct of the same size may reuse the block; a reference taken
  // before the release still sees a different generation.
  auto* q = static_cast<unsigned char*>(__vesk_gen_alloc(33));
  for (int i = 0; i < 33; i++) EXPECT_EQ(q[i], 0);
  // Reuse is allowed but not required. The old generation only matters when the address is the
  // same, since that is when a stale reference would point at the new struct.
  if (q == p) {
    EXPECT_NE(__vesk_gen_of(q), g);
  }
  __vesk_gen_free(q);

  EXPECT_EQ(__vesk_gen_of(nullptr), 0);
  __vesk_gen_free(nullptr);
  // Tries the smallest sizes, both sides of 1024 and a large block, each allocated and released at
  // once.
  for (int64_t size : {0, 1, 1024, 1025, 100000}) __vesk_gen_free(__vesk_gen_alloc(size));
}

TEST(RuntimeGen, StackCounterIsPerThread) {
  __vesk_gen_stack_counter = 41;
  // -1 can't be confused with the expected 0, so the check also shows that the thread ran and
  // wrote its value.
  int64_t seen_in_thread = -1;
  std::thread([&] { seen_in_thread = __vesk_gen_stack_counter; }).join();
  EXPECT_EQ(seen_in_thread, 0);
  EXPECT_EQ(__vesk_gen_stack_counter, 41);
}

TEST(RuntimeGen, ThreadsShareTheReleasedBlocksSafely) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([] {
      for (int i = 0; i < 2000; i++) {
        // Sizes cycle through 24, 40 and 56 while b stays at 24, so the threads mix releases of
        // different sizes. The 24 bytes written below fit even the smallest.
        void* a = __vesk_gen_alloc(24 + (i % 3) * 16);
        void* b = __vesk_gen_alloc(24);
        std::memset(a, 1, 24);
        __vesk_gen_free(a);
        __vesk_gen_free(b);
      }
    });
  }
  // A std::thread destroyed while still joinable ends the program, so the joins must come before
  // the vector goes away.
  for (std::thread& t : threads) t.join();
}

// A thread keeps the blocks it releases for its own next structs, and hands
// them to the shared lists when it ends: none is lost with the thread, and
// every reuse still shows a new generation.
TEST(RuntimeGen, AThreadReusesItsReleasedBlocksAndPassesThemOnWhenItEnds) {
  constexpr int64_t kSize = 3000;  // a size class no other test uses
  std::vector<void*> released;
  std::thread([&] {
    void* a = __vesk_gen_alloc(kSize);
    int64_t g = __vesk_gen_of(a);
    __vesk_gen_free(a);
    void* again = __vesk_gen_alloc(kSize);
    EXPECT_EQ(again, a) << "the thread's own released block comes back first";
    EXPECT_NE(__vesk_gen_of(again), g);
    // The block in again is still held, so these 100 are different from it. Together they make the
    // 101 addresses that the second thread must get back.
    for (int i = 0; i < 100; i++) released.push_back(__vesk_gen_alloc(kSize));
    released.push_back(again);
    for (void* p : released) __vesk_gen_free(p);
  }).join();
  // More blocks than a thread keeps for itself: some went to the shared lists
  // at once, the rest when the thread ended; a new thread gets every one back.
  std::vector<void*> reused;
  std::thread([&] {
    // All the blocks are taken before any is released. Otherwise one address could come back
    // several times and hide a lost block.
    for (size_t i = 0; i < released.size(); i++) reused.push_back(__vesk_gen_alloc(kSize));
    for (void* p : reused) {
      auto* bytes = static_cast<unsigned char*>(p);
      for (int64_t i = 0; i < kSize; i++) ASSERT_EQ(bytes[i], 0) << "zeroed";
    }
  }).join();
  // The order in which blocks come back isn't part of the contract, so both lists are sorted and
  // compared as sets.
  std::sort(released.begin(), released.end());
  std::vector<void*> sorted = reused;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, released);
  for (void* p : reused) __vesk_gen_free(p);
}

// Interpolated texts: formatted whole at every length, also past the
// runtime's first buffer, and owned by the caller.
TEST(RuntimeInterp, FormatsTextsOfEveryLengthWhole) {
  // Arguments pass through C varargs, where nothing converts them to the format's type. %lld
  // therefore needs a long long, hence 5LL.
  char* short_text = __vesk_interp("n=%lld b=%d %s 100%%", 5LL, 1, "s");
  EXPECT_STREQ(short_text, "n=5 b=1 s 100%");
  std::free(short_text);
  char* empty = __vesk_interp("");
  EXPECT_STREQ(empty, "");
  std::free(empty);
  // With the terminator, 255 characters take 256 bytes and 256 take 257, so the lengths fall on
  // both sides of that size. The word is one shorter than len because the format adds "!".
  for (size_t len : {254u, 255u, 256u, 257u, 5000u}) {
    std::string word(len - 1, 'x');
    char* text = __vesk_interp("%s!", word.c_str());
    EXPECT_EQ(std::string(text), word + "!") << len;
    std::free(text);
  }
}

// A closure record: body, count, environment drop, one capture.
struct Closure {
  void* body;
  // Number of owners. A new record starts at 1 for its creator, and retain adds one.
  int64_t refs;
  void (*drop_env)(void*);
  char* captured;
};
int env_drops = 0;
// Receives the whole record, not just the capture, and must leave the record itself alone: the
// runtime frees that after this call.
void drop_env(void* c) {
  env_drops++;
  std::free(static_cast<Closure*>(c)->captured);
}
void* make_closure() {
  auto* c = static_cast<Closure*>(std::malloc(sizeof(Closure)));
  *c = Closure{nullptr, 1, &drop_env, __vesk_str_dup("captured")};
  return c;
}

TEST(RuntimeClosure, TheLastReleaseDropsTheEnvironmentAndTheRecord) {
  env_drops = 0;
  void* c = make_closure();
  // Retain returns the pointer it was given, so it can be used inside another call, as in the push
  // of the shared closure below.
  EXPECT_EQ(__vesk_closure_retain(c), c);
  EXPECT_EQ(static_cast<Closure*>(c)->refs, 2);
  __vesk_closure_release(c);
  EXPECT_EQ(env_drops, 0);
  __vesk_closure_release(c);
  EXPECT_EQ(env_drops, 1);

  void* shared = make_closure();
  void* arr = __vesk_array_new_ptr();
  // The array is this closure's sole owner, so releasing the array must drop its environment.
  arr = __vesk_array_push_raw(arr, make_closure());
  arr = __vesk_array_push_raw(arr, __vesk_closure_retain(shared));
  __vesk_array_free_closures(arr);
  EXPECT_EQ(env_drops, 2);  // the shared one still has its owner
  __vesk_closure_release(shared);
  EXPECT_EQ(env_drops, 3);
  EXPECT_EQ(__vesk_closure_retain(nullptr), nullptr);
  __vesk_closure_release(nullptr);
}

TEST(RuntimeStrs, TextListsKeepCopies) {
  void* list = __vesk_strs_new();
  char text[] = "one";
  // Unlike an array push, this returns nothing: the list handle stays the same while the list
  // grows, even after the 100 pushes below.
  __vesk_strs_push(list, text);
  __vesk_strs_push(list, "two");
  text[0] = 'X';
  ASSERT_EQ(__vesk_strs_len(list), 2);
  EXPECT_STREQ(__vesk_strs_get(list, 0), "one");
  __vesk_strs_set(list, 1, "deux");
  EXPECT_STREQ(__vesk_strs_get(list, 1), "deux");
  for (int i = 0; i < 100; i++) __vesk_strs_push(list, "more");
  EXPECT_EQ(__vesk_strs_len(list), 102);
  __vesk_strs_free(list);
}

TEST(RuntimeResult, OkAndErrRecordsOwnTheirPayloads) {
  void* ok = __vesk_ok_i(42);
  EXPECT_EQ(__vesk_is_ok(ok), 1);
  // Unwrapping doesn't use up the record, which must still be released afterwards.
  EXPECT_EQ(__vesk_unwrap_i(ok), 42);
  __vesk_result_free(ok);

  char text[] = "done";
  void* oks = __vesk_ok_s(text);
  text[0] = 'X';
  // The text belongs to the record. It must not be freed by the caller or used after the record is
  // released.
  EXPECT_STREQ(__vesk_unwrap_s(oks), "done");
  __vesk_result_free(oks);

  char message[] = "bad input";
  void* err = __vesk_err_s(message);
  message[0] = 'X';
  EXPECT_EQ(__vesk_is_ok(err), 0);
  EXPECT_STREQ(__vesk_unwrap_err(err), "bad input");
  __vesk_result_free(err);
  __vesk_result_free(nullptr);
  EXPECT_EQ(__vesk_is_ok(nullptr), 0);
}

TEST(RuntimeResult, PayloadsKeepTheirWidth) {
  // 5000000007 is above the 32-bit maximum of 2147483647, so a narrow payload slot would lose its
  // upper bits.
  void* wide = __vesk_ok_l(5000000007LL);
  EXPECT_EQ(__vesk_unwrap_l(wide), 5000000007LL);
  __vesk_result_free(wide);
  // A narrow payload reads back at any integer width.
  void* narrow = __vesk_ok_i(-3);
  // Widening must keep the sign: -3 stays -3 and doesn't become 4294967293.
  EXPECT_EQ(__vesk_unwrap_l(narrow), -3);
  EXPECT_EQ(__vesk_unwrap_i(narrow), -3);
  __vesk_result_free(narrow);
  void* real = __vesk_ok_d(2.5);
  EXPECT_EQ(__vesk_unwrap_d(real), 2.5);
  __vesk_result_free(real);
  int cell = 7;
  void* ref = __vesk_ok_p(&cell);
  EXPECT_EQ(__vesk_unwrap_p(ref), &cell);
  __vesk_result_free(ref);  // a shared payload stays with its owner
  EXPECT_EQ(cell, 7);
}

TEST(RuntimeEnum, RecordsHoldTagAndPayload) {
  void* unit = __vesk_enum_unit(3);
  void* number = __vesk_enum_i(1, -9);
  char text[] = "hello";
  void* named = __vesk_enum_s(2, text);
  text[0] = 'X';
  EXPECT_EQ(__vesk_enum_tag(unit), 3);
  EXPECT_EQ(__vesk_enum_tag(number), 1);
  EXPECT_EQ(__vesk_enum_data_i(number), -9);
  EXPECT_EQ(__vesk_enum_tag(named), 2);
  EXPECT_STREQ(__vesk_enum_data_s(named), "hello");
  // A record without a payload gives an empty string, not null, so its text can be read without
  // checking the tag first.
  EXPECT_STREQ(__vesk_enum_data_s(unit), "");
  for (void* e : {unit, number, named}) __vesk_enum_free(e);
  __vesk_enum_free(nullptr);
}

}  // namespace
