// Captures of runtime values (maps, results, enum values, optionals,
// any-values and their arrays), channels by element type, and arrays of
// any-values.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden.h"
#include "ir/dump.h"
#include "ir/verify.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

// Checks how captured runtime values, channels and arrays of any-values are lowered, mostly
// through the names of the runtime functions that the bodies call. The capture tests look at two
// places: the enclosing function, where the value is copied, and the closure's generated drop
// function, where the copy is released. The channel and array tests compare call lists in order,
// then look at the drop kind of particular locals. calls matches whole names, so a longer name
// with the same prefix does not count. The refused channel type goes through lower_source, which
// hands the error back for inspection.
bool calls(const Body& b, std::string_view name) {
  for (const std::string& c : callees(b)) {
    if (c == name) return true;
  }
  return false;
}

// The record holds a copy of the map; the variable keeps its own, and the
// drop function releases the copy.
TEST(LowerCaptures, AMapCaptureIsACopyTheClosureReleases) {
  Module m = lower_verified(R"vesk(fun main() {
    map<string, int> m = {"a": 1}
    auto f = fun () : int => m["a"]
    println(f())
}
)vesk");
  // Comparing the whole dump pins the order of copy, record store and release as well as their
  // presence.
  golden::expect("ir_lower/golden/captures_channels/AMapCaptureIsACopyTheClosureReleases.dump", dump_program(m));
}

// Each kind of runtime value: the enclosing function copies it with the
// first runtime function, the drop function releases the copy with the
// second, and no null is stored into the variable.
TEST(LowerCaptures, EachRuntimeValueIsCopiedAndReleasedByItsKind) {
  // decl is spliced into main as the declaration of v, and use becomes the lambda's return
  // expression, so it must have type string. copy is looked up in main, release in the drop
  // function.
  struct Case {
    const char* decl;
    const char* use;
    const char* copy;
    const char* release;
  };
  // Copy and release names need not share a stem: map<string, any> is copied by __vesk_map_any_dup
  // but released by __vesk_map_sp_free, and int? is released by plain free. Both names are
  // therefore spelled out in each row.
  const Case cases[] = {
      {"map<string, string> v = {\"k\": \"x\"}", "v[\"k\"]", "__vesk_map_ss_dup", "__vesk_map_ss_free"},
      {"map<string, any> v = {\"k\": 1}", "v[\"k\"] as string", "__vesk_map_any_dup", "__vesk_map_sp_free"},
      {"Result<int, string> v = half(4)", "\"r\"", "__vesk_result_dup", "__vesk_result_free"},
      {"Shape v = Shape::Label(\"t\")", "\"e\"", "__vesk_enum_dup", "__vesk_enum_free"},
      {"int? v = 3", "\"o\"", "__vesk_cell_dup", "free"},
      {"any v = 3", "v as string", "__vesk_any_heap_copy", "__vesk_any_heap_free"},
      {"any[] v = [1, \"a\"]", "\"a\"", "__vesk_any_array_dup", "__vesk_any_array_free"},
      {"Point? v = Point { x: 1 }", "\"p\"", "__vesk_opt_clone", "__vesk_opt_release"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decl);
    // The shared prelude declares everything that a row may mention. The line "auto keep = v"
    // reads v in each variant, which forces the capture even where the lambda returns only a
    // literal.
    std::string src = std::string(R"vesk(enum Shape { Circle(int), Label(string) }
struct Point {
    int x
}
fun half(int n) : Result<int, string> {
    return Ok(n / 2)
}
fun main() {
    )vesk") + c.decl + R"vesk(
    auto f = fun () : string {
        auto keep = v
        return )vesk" +
                      c.use + R"vesk(
    }
    println(f())
}
)vesk";
    Module m = lower_verified(src);
    const Body* main = m.find_function("main");
    const Body* drop = m.find_function("__lambda_0_drop");
    ASSERT_NE(main, nullptr);
    ASSERT_NE(drop, nullptr);
    EXPECT_TRUE(calls(*main, c.copy)) << dump_body(*main);
    EXPECT_TRUE(calls(*drop, c.release)) << dump_body(*drop);
    for (const Inst* i : all_insts(*main)) {
      const auto* s = i->get_if<Inst::Store>();
      // Stores of locals and of non-null constants are skipped; what remains is a null whose type
      // tells a boxed payload field from the slot of v.
      if (!s || !s->value.is_const() || s->value.constant().value.kind != ConstKind::Null) continue;
      // Boxing writes null payload fields; nothing else stores null.
      EXPECT_TRUE(s->value.constant().ty == IrType::str() || s->value.constant().ty == IrType::ptr(IrType::u8()))
          << dump(*i);
    }
  }
}

TEST(LowerChannels, TheElementTypeChoosesTheRuntimeFunctions) {
  Module m = lower_verified(R"vesk(fun main() {
    Channel<string> s = channel(2)
    s.send("a")
    string got = s.recv()
    Channel<double> d = channel(2)
    d.send(1)
    double x = d.recv()
    Channel<float> f = channel(2)
    f.send(1.5)
    float y = f.recv()
    auto n = channel(2)
    n.send(true)
    bool b = n.recv()
    println(got)
    println(x + y)
    println(b)
}
)vesk");
  const Body* main = m.find_function("main");
  ASSERT_NE(main, nullptr);
  // Strings use the _str functions, double and float share the _f64 ones, and bool uses the plain
  // pair. The channel n has no written element type and takes it from the first send. The three
  // printf calls are the three println lines.
  EXPECT_EQ(callees(*main), (std::vector<std::string>{"__vesk_chan_new", "__vesk_chan_send_str", "__vesk_chan_recv_str",
                                                      "__vesk_chan_new", "__vesk_chan_send_f64", "__vesk_chan_recv_f64",
                                                      "__vesk_chan_new", "__vesk_chan_send_f64", "__vesk_chan_recv_f64",
                                                      "__vesk_chan_new", "__vesk_chan_send", "__vesk_chan_recv",
                                                      "printf", "printf", "printf"}));
  for (const Inst* i : all_insts(*main)) {
    const auto* c = i->get_if<Inst::Call>();
    if (!c || !c->dest) continue;
    const Local& l = main->local(c->dest->local);
    // The received string is the receiver's; the channel handed it over.
    if (c->callee == "__vesk_chan_recv_str") {
      EXPECT_EQ(l.drop_kind, DropKind::Free);
    }
  }
}

TEST(LowerChannels, ValuesAChannelWordCannotCarryAreRefused) {
  auto r = lower_source(R"vesk(fun main() {
    Channel<any> ch = channel(1)
    any v = 1
    ch.send(v)
}
)vesk");
  // Stops here on success, because error() is read next.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "channel values of this type are not supported by the lowering yet");
}

TEST(LowerAnyArrays, ElementsAreHeapRecordsTheArrayOwns) {
  Module m = lower_verified(R"vesk(fun total(any[] xs) : long {
    return xs.len()
}
fun main() {
    any[] xs = [1, "a"]
    xs[0] = 2.5
    xs.push(null)
    any last = xs.pop()
    any[] copy = xs
    int[] ns = [1, 2]
    println(total(ns))
    println(xs)
}
)vesk");
  const Body* main = m.find_function("main");
  ASSERT_NE(main, nullptr);
  std::vector<std::string> runtime;
  for (const std::string& c : callees(*main)) {
    // The prefix __vesk_a covers both the __vesk_any_ and the __vesk_array_ functions. Other calls
    // are dropped, so the list below does not depend on them.
    if (c.starts_with("__vesk_a") || c == "__vesk_prelude_alloc") runtime.push_back(c);
  }
  // The literal [1, "a"] gives one allocation, then a clear and heap copy per element. After the
  // write, push and pop, the declaration of copy duplicates the array. The second allocation is
  // the int literal [1, 2], which __vesk_any_box_array converts for total, and the last call
  // formats xs for println.
  EXPECT_EQ(runtime, (std::vector<std::string>{"__vesk_prelude_alloc", "__vesk_any_clear", "__vesk_any_heap_copy",
                                               "__vesk_any_clear", "__vesk_any_heap_copy",
                                               // The write changes the element's record in place.
                                               "__vesk_any_clear", "__vesk_any_assign",
                                               // The pushed value is a record of the array's own.
                                               "__vesk_any_clear", "__vesk_any_heap_copy", "__vesk_array_push_raw",
                                               // The popped record is copied out and released.
                                               "__vesk_array_pop_ptr", "__vesk_any_assign", "__vesk_any_heap_free",
                                               "__vesk_any_assign", "__vesk_any_array_dup", "__vesk_prelude_alloc",
                                               "__vesk_any_box_array", "__vesk_any_array_to_s"}));
  const Local* literal = nullptr;
  for (const Inst* i : all_insts(*main)) {
    // The literal's storage has no source name to search for, so it is taken from the destination
    // of the first i8 Gep in main; the null test keeps later ones from replacing it.
    if (const auto* g = i->get_if<Inst::Gep>(); g && g->elem_ty == IrType::i8() && !literal) {
      literal = &main->local(g->dest.local);
    }
  }
  ASSERT_NE(literal, nullptr);
  // The nullopt means that the array type carries no fixed length, although the literal has two
  // elements.
  EXPECT_EQ(literal->ty, IrType::array(IrType::struct_("VeskAny"), std::nullopt));
  EXPECT_EQ(literal->drop_kind, DropKind::ArrayFreeStructs);
}

}  // namespace
}  // namespace vevez::ir::testing
