// Maps of the three kinds and any-values, through the C interface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "map_any_api.h"
#include "runtime_api.h"

namespace {

// Exercises the string, int and pointer maps and the any-value records through their C interface,
// with the weight on who owns what. Results that arrive as runtime arrays are turned into C++
// vectors for comparison, then released with the call that fits their elements. Drop functions
// that count their calls show when a map lets go of a value, and they share global counters that a
// test must reset first. Calls that are meant to end the program run as death tests, so the maps
// in the parent process stay usable.
std::vector<std::string> strings_of(void* data) {
  std::vector<std::string> out;
  char** items = static_cast<char**>(data);
  for (int64_t i = 0; i < array_len(data); i++) out.emplace_back(items[i] ? items[i] : "<null>");
  return out;
}

using Strings = std::vector<std::string>;

TEST(RuntimeMap, StringMapCopiesKeysAndValuesAndKeepsInsertionOrder) {
  void* m = __vesk_map_ss_new();
  std::string key = "b", value = "two";
  __vesk_map_ss_set(m, key.c_str(), value.c_str());
  key[0] = 'x';  // the map kept its own copies
  value[0] = 'X';
  __vesk_map_ss_set(m, "a", "one");
  __vesk_map_ss_set(m, "c", "three");
  __vesk_map_ss_set(m, "b", "deux");  // a rewrite keeps the place
  EXPECT_EQ(__vesk_map_ss_len(m), 3);
  EXPECT_STREQ(__vesk_map_ss_get(m, "b"), "deux");
  EXPECT_EQ(__vesk_map_ss_get(m, "x"), nullptr);
  EXPECT_EQ(__vesk_map_ss_has(m, "a"), 1);
  EXPECT_EQ(__vesk_map_ss_has(m, "x"), 0);
  // Keys and values come back as separate arrays in the same order, so the entry at one index in
  // both belongs to one pair. They own their strings and are released apart from the map.
  void* keys = __vesk_map_ss_keys(m);
  void* values = __vesk_map_ss_values(m);
  EXPECT_EQ(strings_of(keys), (Strings{"b", "a", "c"}));
  EXPECT_EQ(strings_of(values), (Strings{"deux", "one", "three"}));
  __vesk_array_free_ptr(keys);
  __vesk_array_free_ptr(values);

  __vesk_map_ss_delete(m, "b");
  __vesk_map_ss_delete(m, "missing");
  __vesk_map_ss_set(m, "b", "again");  // a deleted key comes back at the end
  keys = __vesk_map_ss_keys(m);
  EXPECT_EQ(strings_of(keys), (Strings{"a", "c", "b"}));
  __vesk_array_free_ptr(keys);
  // A null value is still an entry, so has answers 1 while get answers null.
  __vesk_map_ss_set(m, "n", nullptr);
  EXPECT_EQ(__vesk_map_ss_has(m, "n"), 1);
  EXPECT_EQ(__vesk_map_ss_get(m, "n"), nullptr);
  __vesk_map_ss_free(m);
}

TEST(RuntimeMap, IntMapAndNullMapsReadAsEmpty) {
  void* m = __vesk_map_si_new();
  __vesk_map_si_set(m, "x", 3);
  // The smallest 32-bit integer, written as a subtraction because 2147483648 does not fit in an
  // int.
  __vesk_map_si_set(m, "y", -2147483647 - 1);
  __vesk_map_si_set(m, "x", 24);
  EXPECT_EQ(__vesk_map_si_get(m, "x"), 24);
  EXPECT_EQ(__vesk_map_si_get(m, "y"), -2147483647 - 1);
  EXPECT_EQ(__vesk_map_si_get(m, "zz"), 0);
  EXPECT_EQ(__vesk_map_si_len(m), 2);
  auto* values = static_cast<int32_t*>(__vesk_map_si_values(m));
  ASSERT_EQ(array_len(values), 2);
  EXPECT_EQ(values[0], 24);
  // The elements are plain integers, so only the array itself is released; the key array below
  // owns strings and needs the call that frees those too.
  __vesk_array_free_data(values);
  void* keys = __vesk_map_si_keys(m);
  EXPECT_EQ(strings_of(keys), (Strings{"x", "y"}));
  __vesk_array_free_ptr(keys);
  __vesk_map_si_delete(m, "x");
  EXPECT_EQ(__vesk_map_si_has(m, "x"), 0);
  EXPECT_EQ(__vesk_map_si_len(m), 1);
  __vesk_map_si_free(m);

  EXPECT_EQ(__vesk_map_ss_len(nullptr), 0);
  EXPECT_EQ(__vesk_map_si_get(nullptr, "a"), 0);
  EXPECT_EQ(__vesk_map_sp_get(nullptr, "a"), nullptr);
  // Even a null map answers with a real array of length 0, which must be released like any other.
  void* none = __vesk_map_ss_keys(nullptr);
  EXPECT_EQ(array_len(none), 0);
  __vesk_array_free_ptr(none);
  __vesk_map_ss_free(nullptr);
}

int drops = 0;
// Counts the release and then frees the value, so it only suits values that came from malloc.
void counting_drop(void* p) {
  ++drops;
  std::free(p);
}

TEST(RuntimeMap, PointerMapOwnsItsValues) {
  drops = 0;
  void* m = __vesk_map_sp_new_with(counting_drop);
  void* a = std::malloc(4);
  void* b = std::malloc(4);
  __vesk_map_sp_set(m, "a", a);
  __vesk_map_sp_set(m, "a", a);  // the same pointer again is no replacement
  EXPECT_EQ(drops, 0);
  __vesk_map_sp_set(m, "a", b);  // the replaced value is released
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(__vesk_map_sp_get(m, "a"), b);
  __vesk_map_sp_set(m, "c", std::malloc(4));
  void** values = static_cast<void**>(__vesk_map_sp_values(m));
  ASSERT_EQ(array_len(values), 2);
  EXPECT_EQ(values[0], b);  // lent, not copied
  // Releases the array but not its elements: the map still owns both pointers, and freeing them
  // here would make the later delete and free release them twice.
  __vesk_array_free_data(values);
  __vesk_map_sp_delete(m, "a");
  EXPECT_EQ(drops, 2);
  EXPECT_EQ(__vesk_map_sp_len(m), 1);
  __vesk_map_sp_free(m);
  // The three releases are a when it was replaced, b when its key was deleted, and the value under
  // "c" when the map was freed.
  EXPECT_EQ(drops, 3);

  void* plain = __vesk_map_sp_new();  // released with free
  __vesk_map_sp_set(plain, "k", std::malloc(8));
  EXPECT_EQ(__vesk_map_sp_has(plain, "k"), 1);
  void* keys = __vesk_map_sp_keys(plain);
  EXPECT_EQ(strings_of(keys), (Strings{"k"}));
  __vesk_array_free_ptr(keys);
  __vesk_map_sp_free(plain);
}

// A struct value's drop releases what its fields own; the map then frees the
// struct itself through the generation allocator (ASan reports a wrong free).
int field_drops = 0;
// Frees the string in the struct's only field but leaves the struct itself, which the map releases
// after this returns.
void drop_fields(void* p) {
  ++field_drops;
  char** name = static_cast<char**>(p);
  std::free(*name);
  *name = nullptr;
}

// Makes a struct of one owned string. It must come from the generation allocator because the map
// returns it there; memory from malloc would not match.
void* struct_value(const char* name) {
  void* p = __vesk_gen_alloc(sizeof(char*));
  *static_cast<char**>(p) = strdup(name);
  return p;
}

TEST(RuntimeMap, StructMapDropsAndFreesReplacedDeletedAndRemainingValues) {
  field_drops = 0;
  void* m = __vesk_map_sp_new_structs(reinterpret_cast<void*>(&drop_fields));
  void* a = struct_value("a");
  __vesk_map_sp_set(m, "k", a);
  __vesk_map_sp_set(m, "k", a);  // the same value again is no replacement
  EXPECT_EQ(field_drops, 0);
  __vesk_map_sp_set(m, "k", struct_value("b"));
  EXPECT_EQ(field_drops, 1);
  EXPECT_STREQ(*static_cast<char**>(__vesk_map_sp_get_present(m, "k")), "b");
  __vesk_map_sp_set(m, "gone", struct_value("c"));
  __vesk_map_sp_delete(m, "gone");
  EXPECT_EQ(field_drops, 2);
  __vesk_map_sp_set(m, "left", struct_value("d"));
  __vesk_map_sp_free(m);
  // Four in all: "a" was replaced, "c" was deleted, and "b" and "d" were still in the map when it
  // was freed.
  EXPECT_EQ(field_drops, 4);

  // Without a drop function only the structs are freed.
  void* bare = __vesk_map_sp_new_structs(nullptr);
  __vesk_map_sp_set(bare, "x", __vesk_gen_alloc(8));
  __vesk_map_sp_free(bare);
}

TEST(RuntimeMapDeathTest, ReadingAMissingStructEndsTheProgram) {
  void* m = __vesk_map_sp_new_structs(nullptr);
  EXPECT_EXIT(__vesk_map_sp_get_present(m, "nope"), testing::ExitedWithCode(1), "key \"nope\" is not in the map");
  EXPECT_EXIT(__vesk_map_sp_get_present(nullptr, "a"), testing::ExitedWithCode(1), "key \"a\" is not in the map");
  // The exits above happened in child processes, so this process still owns the map and has to
  // free it.
  __vesk_map_sp_free(m);
}

TEST(RuntimeMap, ManyKeysSurviveGrowthDeletesAndSqueezes) {
  void* m = __vesk_map_si_new();
  const int n = 5000;
  for (int i = 0; i < n; i++) __vesk_map_si_set(m, ("k" + std::to_string(i)).c_str(), i);
  // Removes the even numbers, leaving 2500 odd ones scattered through the insertion order, so
  // lookups must step past deleted neighbours.
  for (int i = 0; i < n; i += 2) __vesk_map_si_delete(m, ("k" + std::to_string(i)).c_str());
  ASSERT_EQ(__vesk_map_si_len(m), n / 2);
  for (int i = 0; i < n; i++) {
    std::string k = "k" + std::to_string(i);
    // The remainder is also the expected answer: 1 for an odd key that stayed, 0 for an even one
    // that was deleted.
    ASSERT_EQ(__vesk_map_si_has(m, k.c_str()), i % 2) << k;
    if (i % 2) {
      ASSERT_EQ(__vesk_map_si_get(m, k.c_str()), i);
    }
  }
  void* keys = __vesk_map_si_keys(m);
  Strings ks = strings_of(keys);
  ASSERT_EQ(ks.size(), static_cast<size_t>(n / 2));
  // Order survives the deletions: k0 is gone, so k1 comes first, and k4999 is last.
  EXPECT_EQ(ks.front(), "k1");
  EXPECT_EQ(ks.back(), "k" + std::to_string(n - 1));
  __vesk_array_free_ptr(keys);
  __vesk_map_si_free(m);
}

TEST(RuntimeMapDeathTest, KindMismatchAndNullKeysEndTheProgram) {
  void* m = __vesk_map_si_new();
  // The map was made for int values, so the string call must refuse it instead of storing a
  // pointer where an int belongs.
  EXPECT_EXIT(__vesk_map_ss_set(m, "a", "b"), testing::ExitedWithCode(1), "set on a map of another kind");
  EXPECT_EXIT(__vesk_map_si_set(m, nullptr, 1), testing::ExitedWithCode(1), "a map key is null");
  EXPECT_EXIT(__vesk_map_si_set(nullptr, "a", 1), testing::ExitedWithCode(1), "set on a null map");
  __vesk_map_si_free(m);
}

// The braces zero the other fields, so a test only fills in the one its tag selects.
VeskAnyRecord record(int32_t tag) {
  VeskAnyRecord r{};
  r.tag = tag;
  return r;
}

TEST(RuntimeAny, AccessorsConvertEveryTag) {
  VeskAnyRecord b = record(1), i = record(2), l = record(3), f = record(4), s = record(5);
  b.i = 1;
  i.i = -7;
  // Needs more than 32 bits, so a conversion that passed through int would show a wrong number.
  l.i = 5000000000;
  f.d = 2.5;
  // The cast only fits the field type. The record borrows the literal and must not be cleared,
  // since that would free it.
  s.s = const_cast<char*>("42");
  struct Case {
    const void* v;
    int32_t tag;
    const char* kind;
    int64_t as_i;
    double as_f;
    int32_t as_b;
    const char* as_s;
  } cases[] = {
      {nullptr, 0, "null", 0, 0, 0, "null"}, {&b, 1, "bool", 1, 1, 1, "true"},
      {&i, 2, "int", -7, -7, 1, "-7"},       {&l, 3, "long", 5000000000, 5e9, 1, "5000000000"},
      {&f, 4, "float", 2, 2.5, 1, "2.5"},    {&s, 5, "string", 42, 42, 1, "42"},
  };
  // Conversions follow the value and not just the tag: the float 2.5 reads as integer 2 with its
  // fraction cut off, and the string "42" reads as the number 42.
  for (const Case& c : cases) {
    EXPECT_EQ(__vesk_any_tag(c.v), c.tag) << c.kind;
    EXPECT_STREQ(__vesk_any_kind(c.v), c.kind);
    EXPECT_EQ(__vesk_any_as_i64(c.v), c.as_i) << c.kind;
    EXPECT_DOUBLE_EQ(__vesk_any_as_f64(c.v), c.as_f) << c.kind;
    EXPECT_EQ(__vesk_any_as_bool(c.v), c.as_b) << c.kind;
    // The text is a new allocation on every call, even the word "null" for a null value, so it is
    // freed each time.
    char* text = __vesk_any_as_str(c.v);
    EXPECT_STREQ(text, c.as_s);
    std::free(text);
  }
  // Unlike the plain string accessor, this one keeps null as a null pointer and does not write the
  // word.
  EXPECT_EQ(__vesk_any_as_str_or_null(nullptr), nullptr);
  VeskAnyRecord bad = record(99);  // an unknown tag reads as null
  EXPECT_EQ(__vesk_any_tag(&bad), 0);
  VeskAnyRecord nan = record(4);
  // Zero divided by zero gives NaN, which has no integer counterpart and reads as 0.
  nan.d = 0.0 / 0.0;
  EXPECT_EQ(__vesk_any_as_i64(&nan), 0);
}

TEST(RuntimeAny, AssignCopiesDeeplyAndClearReleases) {
  VeskAnyRecord src = record(5);
  src.s = strdup("text");
  VeskAnyRecord dst = record(6);
  // A bytes value is a block with an 8-byte length in front, here 8 + 3 = 11 bytes. The record
  // points just past the length, so releasing it has to step back to the start of the block.
  auto* block = static_cast<int64_t*>(std::malloc(8 + 3));
  block[0] = 3;
  dst.b = reinterpret_cast<uint8_t*>(block + 1);  // released by the assignment
  __vesk_any_assign(&dst, &src);
  EXPECT_EQ(dst.tag, 5);
  // The two pointers must differ, or clearing one record would leave the other with freed text.
  ASSERT_NE(dst.s, src.s);
  EXPECT_STREQ(dst.s, "text");
  // Releasing the target before copying the source would destroy the text here, as both are the
  // same record.
  __vesk_any_assign(&dst, &dst);  // self-assignment keeps the value
  EXPECT_STREQ(dst.s, "text");
  __vesk_any_assign(&dst, nullptr);
  EXPECT_EQ(dst.tag, 0);
  EXPECT_EQ(dst.s, nullptr);
  // Makes a record on the heap with its own copy of the text; heap_free releases both, and src
  // keeps its text until it is cleared below.
  void* heap = __vesk_any_heap_copy(&src);
  EXPECT_STREQ(static_cast<VeskAnyRecord*>(heap)->s, "text");
  __vesk_any_heap_free(heap);
  __vesk_any_clear(&src);
  EXPECT_EQ(src.s, nullptr);
  void* from_null = __vesk_any_from_str_or_null(nullptr);
  EXPECT_EQ(__vesk_any_tag(from_null), 0);
  __vesk_any_heap_free(from_null);
  void* from_text = __vesk_any_from_str_or_null("x");
  char* back = __vesk_any_as_str_or_null(from_text);
  EXPECT_STREQ(back, "x");
  std::free(back);
  __vesk_any_heap_free(from_text);
}

TEST(RuntimeAny, BoxArrayOfEachElementCode) {
  // Builds a runtime array by hand: an 8-byte length followed by two 8-byte elements, 24 bytes in
  // all. Code that uses the array gets the address of the first element, ints + 1.
  auto* ints = static_cast<int64_t*>(std::malloc(8 + 2 * 8));
  ints[0] = 2;
  ints[1] = -3;
  ints[2] = 1LL << 40;
  // Code 3 is the tag the new records get, and 8 is the size of one source element in bytes.
  void* boxed = __vesk_any_box_array(ints + 1, 3, 8);
  auto** items = static_cast<VeskAnyRecord**>(boxed);
  ASSERT_EQ(array_len(boxed), 2);
  EXPECT_EQ(items[0]->tag, 3);
  EXPECT_EQ(items[1]->i, 1LL << 40);
  // Runs the clear function on the records, so owned text goes too, and releases the records and
  // the array with them.
  __vesk_array_free_structs(boxed, reinterpret_cast<void*>(&__vesk_any_clear));
  // The block is freed from its real start, not from the element address that was passed to the
  // boxing call.
  std::free(ints);

  void* words = __vesk_str_split("a,b", ",");
  boxed = __vesk_any_box_array(words, 5, 8);
  items = static_cast<VeskAnyRecord**>(boxed);
  ASSERT_EQ(array_len(boxed), 2);
  EXPECT_STREQ(items[1]->s, "b");
  // The boxed record has its own copy of the string, which is why the words and the boxed array
  // can be released separately.
  EXPECT_NE(items[1]->s, static_cast<char**>(words)[1]);
  __vesk_array_free_structs(boxed, reinterpret_cast<void*>(&__vesk_any_clear));
  __vesk_array_free_ptr(words);
}

// An array of any-value arrays: the copy owns inner arrays and records of
// its own, so it outlives the released original intact.
TEST(RuntimeAny, NestedAnyArraysCopyPrintAndRelease) {
  auto* ints = static_cast<int64_t*>(std::malloc(8 + 2 * 8));
  ints[0] = 2;
  ints[1] = 1;
  ints[2] = 1LL << 40;
  void* words = __vesk_str_split("a", ",");
  void* outer = __vesk_array_new_ptr();
  // The raw push hands the inner array over as it is. From here on the outer array owns it, and
  // the nested free releases it.
  outer = __vesk_array_push_raw(outer, __vesk_any_box_array(ints + 1, 3, 8));
  outer = __vesk_array_push_raw(outer, __vesk_any_box_array(words, 5, 8));
  outer = __vesk_array_push_raw(outer, __vesk_array_new_ptr());
  std::free(ints);
  __vesk_array_free_ptr(words);
  void* copy = __vesk_any_array_dup_nested(outer);
  // The original goes before the copy is read, so an inner array or string shared between them
  // would show up as freed memory.
  __vesk_any_array_free_nested(outer);
  char* text = __vesk_any_array_nested_to_s(copy);
  // 1 << 40 prints in full as 1099511627776, and strings inside the nested form are quoted.
  EXPECT_STREQ(text, "[[1, 1099511627776], [\"a\"], []]");
  std::free(text);
  __vesk_any_array_free_nested(copy);
  EXPECT_EQ(__vesk_any_array_dup_nested(nullptr), nullptr);
  __vesk_any_array_free_nested(nullptr);
  text = __vesk_any_array_nested_to_s(nullptr);
  EXPECT_STREQ(text, "null");
  std::free(text);
}

TEST(RuntimeAny, AnyMapsStoreCopiesAndConvertBack) {
  void* m = __vesk_map_any_new();
  VeskAnyRecord d = record(4);
  d.d = 2.5;
  VeskAnyRecord s = record(5);
  s.s = strdup("hi");
  __vesk_map_any_set(m, "d", &d);
  __vesk_map_any_set(m, "s", &s);
  __vesk_map_any_set(m, "s", &s);  // the old copy is released
  // The map took its own copy of the text, so the caller's string can go while the entry remains
  // readable.
  std::free(s.s);
  EXPECT_EQ(__vesk_any_tag(__vesk_map_any_get(m, "missing")), 0);
  EXPECT_STREQ(static_cast<VeskAnyRecord*>(__vesk_map_any_get(m, "s"))->s, "hi");
  // Asks for the values as tag 4 in 8-byte elements, so the answer can be read as a plain array of
  // double.
  auto* doubles = static_cast<double*>(__vesk_map_any_values_as(m, 4, 8));
  ASSERT_EQ(array_len(doubles), 2);
  EXPECT_DOUBLE_EQ(doubles[0], 2.5);
  __vesk_array_free_data(doubles);
  // The same map read as strings: the float is written out as "2.5", and the array owns its texts.
  void* texts = __vesk_map_any_values_as(m, 5, 8);
  EXPECT_EQ(strings_of(texts), (Strings{"2.5", "hi"}));
  __vesk_array_free_ptr(texts);
  // An any map is released through the pointer map's free call, and so are the boxed maps below.
  __vesk_map_sp_free(m);

  void* si = __vesk_map_si_new();
  __vesk_map_si_set(si, "n", 7);
  // Makes a new any map from the int map, with 3 naming the tag of its records. The source stays
  // with the caller, so both maps are freed.
  void* boxed = __vesk_map_box(si, 3);
  EXPECT_EQ(__vesk_any_as_i64(__vesk_map_any_get(boxed, "n")), 7);
  __vesk_map_sp_free(boxed);
  __vesk_map_si_free(si);
  void* ss = __vesk_map_ss_new();
  __vesk_map_ss_set(ss, "k", "v");
  boxed = __vesk_map_box(ss, 5);
  EXPECT_STREQ(static_cast<VeskAnyRecord*>(__vesk_map_any_get(boxed, "k"))->s, "v");
  __vesk_map_sp_free(boxed);
  __vesk_map_ss_free(ss);
}

TEST(RuntimeAny, RuleChecksAppendOneTextPerBrokenRule) {
  void* errors = __vesk_array_new_ptr();
  VeskAnyRecord empty = record(5);
  empty.s = const_cast<char*>("");
  VeskAnyRecord mail = record(5);
  mail.s = const_cast<char*>("not-a-mail");
  VeskAnyRecord age = record(2);
  age.i = 12;
  // The last argument is the rule's number, such as a minimum; a rule without one gets 0.
  errors = __vesk_rule_check(errors, "name", "required", &empty, 0);
  errors = __vesk_rule_check(errors, "name", "min_len", &empty, 3);
  errors = __vesk_rule_check(errors, "mail", "email", &mail, 0);
  // 12 is below 18, so this adds a text, and the limit is printed as "18" although it is passed as
  // a double.
  errors = __vesk_rule_check(errors, "age", "min", &age, 18);
  errors = __vesk_rule_check(errors, "age", "max", &age, 99);  // holds
  // A rule name the runtime does not know adds no text, so six checks leave four messages, in the
  // order of the calls.
  errors = __vesk_rule_check(errors, "age", "unknown", &age, 0);
  EXPECT_EQ(strings_of(errors), (Strings{"name is required", "name must be at least 3 characters",
                                         "mail must be an email address", "age must be at least 18"}));
  __vesk_array_free_ptr(errors);
}

}  // namespace
