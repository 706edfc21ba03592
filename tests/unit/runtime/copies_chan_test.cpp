// Copies of runtime values that closures keep, and channels of strings and
// doubles, through the C interface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "map_any_api.h"
#include "runtime_api.h"

extern "C" {
// C linkage names carry no parameter types, so the linker will not notice if one of these
// declarations disagrees with its definition. Change both together.
void* __vesk_map_ss_dup(void* map);
void* __vesk_map_si_dup(void* map);
void* __vesk_map_sp_dup_with(void* map, void* clone);
void* __vesk_map_any_dup(void* map);
void* __vesk_result_dup(void* result);
void* __vesk_enum_dup(void* value);
void* __vesk_array_dup_enums(void* data);
void __vesk_array_free_enums(void* data);
void* __vesk_cell_dup(const void* cell, int64_t size);
void __vesk_chan_send_str(void* chan, const char* value);
char* __vesk_chan_recv_str(void* chan);
void __vesk_chan_send_f64(void* chan, double value);
double __vesk_chan_recv_f64(void* chan);
void* __vesk_opt_clone(void* value, void* clone);
void __vesk_opt_release(void* value, void* drop);
}

namespace {

// Takes ownership of the key array: each string is freed once it has been copied into the result,
// so the caller must not use keys afterwards.
std::vector<std::string> keys_of(void* keys) {
  std::vector<std::string> out;
  auto** k = static_cast<char**>(keys);
  for (int64_t i = 0; i < array_len(keys); i++) {
    out.emplace_back(k[i]);
    std::free(k[i]);
  }
  // The data pointer lies just past an int64_t count, so the address to free is one int64_t
  // earlier.
  std::free(static_cast<int64_t*>(keys) - 1);
  return out;
}

TEST(RuntimeCopies, MapCopiesAreIndependentAndKeepOrder) {
  void* ss = __vesk_map_ss_new();
  __vesk_map_ss_set(ss, "b", "two");
  __vesk_map_ss_set(ss, "a", "one");
  __vesk_map_ss_set(ss, "gone", "x");
  // The deletion comes before the copy, so the copy must hold neither the key nor a trace of it in
  // its length or key order.
  __vesk_map_ss_delete(ss, "gone");
  void* ss2 = __vesk_map_ss_dup(ss);
  // The original is changed and then freed before the copy is read, so an entry shared by the two
  // would show up as "changed" or as a use of freed memory.
  __vesk_map_ss_set(ss, "a", "changed");
  __vesk_map_ss_free(ss);
  EXPECT_EQ(__vesk_map_ss_len(ss2), 2);
  EXPECT_STREQ(__vesk_map_ss_get(ss2, "a"), "one");
  // Keys come back in the order they were inserted, b before a, not sorted.
  EXPECT_EQ(keys_of(__vesk_map_ss_keys(ss2)), (std::vector<std::string>{"b", "a"}));
  __vesk_map_ss_free(ss2);

  void* si = __vesk_map_si_new();
  __vesk_map_si_set(si, "n", 7);
  void* si2 = __vesk_map_si_dup(si);
  __vesk_map_si_set(si, "n", 8);
  EXPECT_EQ(__vesk_map_si_get(si2, "n"), 7);
  __vesk_map_si_free(si);
  __vesk_map_si_free(si2);

  EXPECT_EQ(__vesk_map_ss_dup(nullptr), nullptr);
  EXPECT_EQ(__vesk_map_any_dup(nullptr), nullptr);
}

TEST(RuntimeCopies, AnyMapCopiesEveryRecord) {
  void* m = __vesk_map_any_new();
  // Both records live on the stack and the text is a string literal, so none of this memory may
  // ever reach free.
  VeskAnyRecord text{5, 0, 0.0, const_cast<char*>("hello"), nullptr};
  VeskAnyRecord num{3, 42, 0.0, nullptr, nullptr};
  __vesk_map_any_set(m, "t", &text);
  __vesk_map_any_set(m, "n", &num);
  void* d = __vesk_map_any_dup(m);
  // The original goes first, so the reads below depend on the copy alone.
  __vesk_map_sp_free(m);
  EXPECT_EQ(__vesk_map_sp_len(d), 2);
  EXPECT_STREQ(static_cast<VeskAnyRecord*>(__vesk_map_any_get(d, "t"))->s, "hello");
  EXPECT_EQ(__vesk_any_as_i64(__vesk_map_any_get(d, "n")), 42);
  __vesk_map_sp_free(d);
}

TEST(RuntimeCopies, ResultEnumAndCellCopiesOwnTheirText) {
  void* r = __vesk_ok_s("payload");
  void* r2 = __vesk_result_dup(r);
  __vesk_result_free(r);
  EXPECT_STREQ(__vesk_unwrap_s(r2), "payload");
  __vesk_result_free(r2);
  void* e = __vesk_err_s("bad");
  void* e2 = __vesk_result_dup(e);
  __vesk_result_free(e);
  EXPECT_EQ(__vesk_is_ok(e2), 0);
  EXPECT_STREQ(__vesk_unwrap_err(e2), "bad");
  __vesk_result_free(e2);
  // 2^40 has all its low 32 bits clear, so a copy that cut the payload to 32 bits would give 0.
  void* l0 = __vesk_ok_l(1LL << 40);
  void* l = __vesk_result_dup(l0);
  __vesk_result_free(l0);
  EXPECT_EQ(__vesk_unwrap_l(l), 1LL << 40);
  __vesk_result_free(l);
  EXPECT_EQ(__vesk_result_dup(nullptr), nullptr);

  void* v = __vesk_enum_s(2, "circle");
  void* v2 = __vesk_enum_dup(v);
  __vesk_enum_free(v);
  EXPECT_EQ(__vesk_enum_tag(v2), 2);
  EXPECT_STREQ(__vesk_enum_data_s(v2), "circle");
  __vesk_enum_free(v2);
  void* u0 = __vesk_enum_i(1, 9);
  void* u = __vesk_enum_dup(u0);
  __vesk_enum_free(u0);
  EXPECT_EQ(__vesk_enum_data_i(u), 9);
  __vesk_enum_free(u);
  EXPECT_EQ(__vesk_enum_dup(nullptr), nullptr);

  // An array of enum records: the copy holds records of its own, so freeing
  // the original leaves it whole (LeakSanitizer sees both released).
  void* arr = __vesk_array_new_ptr();
  // The records are passed straight in and the test keeps no pointer to them;
  // __vesk_array_free_enums releases them together with the array.
  arr = __vesk_array_push_raw(arr, __vesk_enum_s(1, "text"));
  arr = __vesk_array_push_raw(arr, __vesk_enum_i(0, 7));
  void* arr2 = __vesk_array_dup_enums(arr);
  __vesk_array_free_enums(arr);
  ASSERT_EQ(array_len(arr2), 2);
  EXPECT_STREQ(__vesk_enum_data_s(static_cast<void**>(arr2)[0]), "text");
  EXPECT_EQ(__vesk_enum_data_i(static_cast<void**>(arr2)[1]), 7);
  __vesk_array_free_enums(arr2);
  EXPECT_EQ(__vesk_array_dup_enums(nullptr), nullptr);
  __vesk_array_free_enums(nullptr);

  double x = 2.5;
  auto* c = static_cast<double*>(__vesk_cell_dup(&x, sizeof x));
  // Changing the source after the copy shows that the cell has storage of its own, which plain
  // free releases.
  x = 0;
  EXPECT_EQ(*c, 2.5);
  std::free(c);
  EXPECT_EQ(__vesk_cell_dup(nullptr, 8), nullptr);
}

// A heap struct holding one owned string, as the generated functions treat it.
struct Named {
  char* text;
};

// Makes a deep copy: a new struct from the generation allocator with its own duplicate of the
// text. Both src and its text must be non-null, since neither is checked here.
void* clone_named(void* src) {
  auto* n = static_cast<Named*>(__vesk_gen_alloc(sizeof(Named)));
  n->text = strdup(static_cast<Named*>(src)->text);
  return n;
}

// Releases what the struct owns but not the struct itself, which whoever calls this must free
// separately. With text set to null, a second call would free null, which does nothing.
void drop_named(void* value) {
  auto* n = static_cast<Named*>(value);
  std::free(n->text);
  n->text = nullptr;
}

TEST(RuntimeCopies, OptionalStructCopiesAreNullOrOwned) {
  void* clone = reinterpret_cast<void*>(&clone_named);
  void* drop = reinterpret_cast<void*>(&drop_named);
  // Neither callback can take a null struct, as both read through the pointer, so the runtime has
  // to handle null before calling them.
  EXPECT_EQ(__vesk_opt_clone(nullptr, clone), nullptr);
  __vesk_opt_release(nullptr, drop);
  auto* orig = static_cast<Named*>(__vesk_gen_alloc(sizeof(Named)));
  orig->text = strdup("kept");
  auto* copy = static_cast<Named*>(__vesk_opt_clone(orig, clone));
  ASSERT_NE(copy, orig);
  // The text goes before the struct because the only pointer to it is stored inside the struct.
  drop_named(orig);
  __vesk_gen_free(orig);
  EXPECT_STREQ(copy->text, "kept");
  __vesk_opt_release(copy, drop);  // ASan reports the text if it leaks
}

// A copy of a map of struct values owns clones made by the generation
// allocator and releases them the way the original does (ASan reports a
// struct the copy would leak or free wrongly).
TEST(RuntimeCopies, StructMapCopiesOwnTheirClones) {
  void* clone = reinterpret_cast<void*>(&clone_named);
  void* drop = reinterpret_cast<void*>(&drop_named);
  // The drop function is given once, when the map is made. The copy below is passed only a clone
  // function, yet freeing it must still release the text of each struct.
  void* m = __vesk_map_sp_new_structs(drop);
  for (const char* key : {"a", "b"}) {
    auto* v = static_cast<Named*>(__vesk_gen_alloc(sizeof(Named)));
    v->text = strdup(key);
    // From here the map is responsible for v; the test does not free it.
    __vesk_map_sp_set(m, key, v);
  }
  void* d = __vesk_map_sp_dup_with(m, clone);
  __vesk_map_sp_free(m);
  ASSERT_EQ(__vesk_map_sp_len(d), 2);
  EXPECT_STREQ(static_cast<Named*>(__vesk_map_sp_get_present(d, "a"))->text, "a");
  EXPECT_STREQ(static_cast<Named*>(__vesk_map_sp_get_present(d, "b"))->text, "b");
  __vesk_map_sp_free(d);
}

TEST(RuntimeCopies, ResultOwnsItsStructPayloadAndCopiesIt) {
  void* clone = reinterpret_cast<void*>(&clone_named);
  void* drop = reinterpret_cast<void*>(&drop_named);
  auto* payload = static_cast<Named*>(__vesk_gen_alloc(sizeof(Named)));
  payload->text = strdup("first");
  // Read while the payload is alive, to be compared with the value after its release.
  const int64_t gen = __vesk_gen_of(payload);
  void* r = __vesk_ok_struct(payload, clone, drop);
  // The record holds the very pointer it was given; only __vesk_result_dup makes a clone, which is
  // why the copy's pointer must differ.
  EXPECT_EQ(__vesk_unwrap_p(r), payload);
  void* copy = __vesk_result_dup(r);
  ASSERT_NE(__vesk_unwrap_p(copy), payload);
  __vesk_result_free(r);
  // The payload went with its record (ASan reports its text if it leaks),
  // and references taken to it are stale.
  EXPECT_NE(__vesk_gen_of(payload), gen);
  EXPECT_STREQ(static_cast<Named*>(__vesk_unwrap_p(copy))->text, "first");
  __vesk_result_free(copy);
  // A reference the record only lends stays its owner's.
  Named shared{strdup("kept")};
  // No clone or drop function is passed here, so the record has no means to copy or release the
  // struct. shared is on the stack, and its text must outlive both records.
  void* lent = __vesk_ok_p(&shared);
  __vesk_result_free(__vesk_result_dup(lent));
  __vesk_result_free(lent);
  EXPECT_STREQ(shared.text, "kept");
  std::free(shared.text);
}

// Arguments for send_texts. The task gets a pointer to this struct, so it must stay alive for as
// long as the task runs.
struct Texts {
  void* chan;
  int n;
};

// Each string is destroyed at the end of its round, so the channel cannot just pass on the
// pointer. Closing after the last send is what lets a further receive return instead of waiting.
int64_t send_texts(void* args) {
  auto* t = static_cast<Texts*>(args);
  for (int i = 0; i < t->n; i++) {
    std::string s = "item " + std::to_string(i);
    __vesk_chan_send_str(t->chan, s.c_str());
  }
  __vesk_chan_close(t->chan);
  return 0;
}

TEST(RuntimeChan, StringsTravelAsCopiesTheReceiverOwns) {
  void* chan = __vesk_chan_new(3);
  Texts t{chan, 200};
  void* task = __vesk_thread_spawn(reinterpret_cast<void*>(&send_texts), &t);
  // Values must arrive in the order they were sent, from item 0 to item 199, and each one is freed
  // here by the receiver.
  for (int i = 0; i < 200; i++) {
    char* s = __vesk_chan_recv_str(chan);
    ASSERT_EQ(std::string(s), "item " + std::to_string(i));
    std::free(s);
  }
  // Closed and drained: a new empty string each time.
  char* empty = __vesk_chan_recv_str(chan);
  EXPECT_STREQ(empty, "");
  std::free(empty);
  // The task works on chan and t, so its handle is released before the channel.
  __vesk_thread_free(task);
  __vesk_chan_free(chan);
}

static void release_text(void* p) { free(p); }

TEST(RuntimeChan, OwnedValuesGoToTheReceiverOrBackWithTheChannel) {
  void* chan = __vesk_chan_new(4);
  void (*release)(void*) = release_text;
  void* fn = nullptr;
  // Copies the bytes of the function pointer into a void*, which avoids a direct cast between
  // function and object pointers. It relies on both having the same size, as POSIX platforms
  // provide.
  memcpy(&fn, &release, sizeof fn);
  __vesk_chan_send_owned(chan, strdup("taken"), fn);
  __vesk_chan_send_owned(chan, strdup("left behind"), fn);
  // The received pointer now belongs to the test, which frees it. The other string stays in the
  // channel with its release function, as the length of 1 shows.
  char* s = static_cast<char*>(__vesk_chan_recv_held(chan));
  EXPECT_STREQ(s, "taken");
  free(s);
  EXPECT_EQ(__vesk_chan_len(chan), 1);
  __vesk_chan_free(chan);  // ASan reports the second copy if it leaks
}

TEST(RuntimeChan, FreeReleasesStringsNobodyReceivedAndDoublesKeepTheirBits) {
  void* chan = __vesk_chan_new(4);
  char text[] = "kept";
  __vesk_chan_send_str(chan, text);
  text[0] = 'X';  // the channel holds its own copy
  __vesk_chan_send_str(chan, "left behind");
  char* s = __vesk_chan_recv_str(chan);
  EXPECT_STREQ(s, "kept");
  std::free(s);
  __vesk_chan_free(chan);  // ASan reports the copy if it leaks

  void* d = __vesk_chan_new(4);
  // Values that a lossy path would change: 1e300 is beyond the range of float, and 0.1 would be
  // rounded differently there. -0.0 equals 0.0 in a comparison, so its sign has to be checked with
  // signbit.
  for (double v : {2.5, -0.0, 1e300, 0.1}) __vesk_chan_send_f64(d, v);
  EXPECT_EQ(__vesk_chan_recv_f64(d), 2.5);
  double z = __vesk_chan_recv_f64(d);
  EXPECT_EQ(z, 0.0);
  EXPECT_TRUE(std::signbit(z));
  EXPECT_EQ(__vesk_chan_recv_f64(d), 1e300);
  EXPECT_EQ(__vesk_chan_recv_f64(d), 0.1);
  __vesk_chan_close(d);
  // A closed, drained channel yields 0.0, which the value alone cannot tell from a zero that was
  // sent.
  EXPECT_EQ(__vesk_chan_recv_f64(d), 0.0);
  __vesk_chan_free(d);
}

// A struct with one owned field, as the generated code lays it out.
struct Rec {
  int64_t n;
  char* text;
};
// Counts calls of drop_rec. It outlives a single test, so a test that reads it must reset it
// first.
int drops = 0;
// Frees the field only and leaves the block, as drop_named does.
void drop_rec(void* p) {
  Rec* r = static_cast<Rec*>(p);
  std::free(r->text);
  r->text = nullptr;
  drops++;
}
// Uses plain malloc, unlike the Named structs, which come from the generation allocator.
Rec* new_rec(int64_t n, const char* text) {
  Rec* r = static_cast<Rec*>(std::malloc(sizeof(Rec)));
  r->n = n;
  r->text = strdup(text);
  return r;
}

TEST(RuntimeChan, StructsMoveIntoTheReceiverAndLeftoversAreDropped) {
  void* chan = __vesk_chan_new(4);
  drops = 0;
  void* drop = reinterpret_cast<void*>(&drop_rec);
  __vesk_chan_send_struct(chan, new_rec(1, "one"), drop);
  __vesk_chan_send_struct(chan, new_rec(2, "two"), drop);
  __vesk_chan_send_struct(chan, new_rec(3, "three"), drop);
  Rec got{};
  // Receiving moves the struct into got: the text pointer comes along and is now the test's to
  // free. The drop function must not run for it, or the text would be freed twice, so drops is
  // still 0.
  __vesk_chan_recv_struct(chan, &got, sizeof got);
  EXPECT_EQ(got.n, 1);
  EXPECT_STREQ(got.text, "one");
  std::free(got.text);
  EXPECT_EQ(drops, 0);
  __vesk_chan_free(chan);  // two copies left: each dropped, then freed
  EXPECT_EQ(drops, 2);

  void* closed = __vesk_chan_new(1);
  __vesk_chan_close(closed);
  // Starts with n at 9 so that the zeros written by a receive from a closed, empty channel can be
  // seen.
  Rec zero{9, nullptr};
  __vesk_chan_recv_struct(closed, &zero, sizeof zero);
  EXPECT_EQ(zero.n, 0);
  EXPECT_EQ(zero.text, nullptr);
  __vesk_chan_free(closed);
}

}  // namespace
