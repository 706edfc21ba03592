// Arrays of structs and maps of struct values: every struct stored is a heap
// copy the array or map owns, made with the struct's copy function.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden.h"
#include "ir/dump.h"
#include "ir/verify.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

std::string main_dump(const Module& m) {
  const Body* b = m.find_function("main");
  return b ? dump_body(*b) : "<no main>";
}

int count(const std::vector<std::string>& names, const std::string& name) {
  int n = 0;
  for (const std::string& s : names) n += s == name ? 1 : 0;
  return n;
}

// The literal holds pointers to heap copies (8 bytes each); a push copies the
// element read out of the array; an element write of a struct that owns
// nothing moves the element's generation on and fills its block (a fresh
// block when the slot is empty); a pop hands the caller the removed copy.
TEST(LowerStructArrays, LiteralPushWriteAndPopGolden) {
  Module m = lower_ok(R"vesk(struct P {
    int x
}
fun main() {
    P[] ps = [P { x: 1 }]
    ps.push(ps[0])
    ps[0] = P { x: 2 }
    P q = ps.pop()
}
)vesk");
  expect_verifies(m);
  golden::expect("ir_lower/golden/struct_array/LiteralPushWriteAndPopGolden.dump", main_dump(m));
}

// Storing into a map of structs copies the value; reads go through the read
// that refuses a missing key; the map releases its copies with P's drop.
TEST(LowerStructMaps, WriteAndReadGolden) {
  Module m = lower_ok(R"vesk(struct P {
    int x
}
fun main() {
    map<string, P> m = {}
    m["a"] = P { x: 1 }
    println(m["a"].x)
}
)vesk");
  expect_verifies(m);
  golden::expect("ir_lower/golden/struct_array/WriteAndReadGolden.dump", main_dump(m));
}

// Copies of a borrowed array clone every struct; a loop variable is a copy of
// its element; an empty struct array declared without a value is allocated.
// (The array a loop's call produced is held in a hidden variable, released by
// the drop pass on every way out: the run case loop_over_call_exits.)
TEST(LowerStructArrays, CopiesLoopsAndReleases) {
  struct Case {
    const char* what;
    const char* body;
    const char* callee;
    int times;
  };
  const Case cases[] = {
      {"declaration copy", "P[] a = []\n    P[] b = a\n", "__vesk_array_dup_structs", 1},
      {"returned array is the caller's", "P[] b = make()\n", "__vesk_array_dup_structs", 0},
      {"loop variable copy", "P[] a = []\n    for (P p in a) {\n        p.x = 1\n    }\n", "__vesk_copy_P", 1},
      {"len", "P[] a = []\n    println(a.len())\n    println(len(a))\n", "__vesk_array_len", 2},
      {"free push form", "P[] a = []\n    push(a, P { x: 1 })\n", "__vesk_array_push_raw", 1},
      {"map values stay the map's", "map<string, P> m = {}\n    P[] vs = m.values()\n", "__vesk_array_dup_structs", 1},
      {"map literal of structs", "auto m = {\"a\": P { x: 1 }}\n", "__vesk_map_sp_new_structs", 1},
      {"map has and delete", "map<string, P> m = {}\n    println(m.has(\"a\"))\n    m.delete(\"a\")\n",
       "__vesk_map_sp_delete", 1},
  };
  for (const Case& c : cases) {
    std::string src = std::string("struct P {\n    int x\n}\nfun make() : P[] {\n    return [P { x: 1 }]\n}\n") +
                      "fun main() {\n    " + c.body + "}\n";
    Module m = lower_ok(src);
    EXPECT_EQ(count(callees(m, "main"), c.callee), c.times) << c.what << "\n" << src;
    expect_verifies(m);
  }
}

// An element write of a struct that owns nothing fills the element's own
// block after moving its generation on; one that owns a string, an array or
// an optional struct copies first and releases the old struct.
TEST(LowerStructArrays, ElementWritesReuseOnlyStructsThatOwnNothing) {
  struct Case {
    const char* fields;
    bool reused;
  };
  const Case cases[] = {
      {"int x", true},          {"bool b\n    byte t\n    double d\n    long n", true},
      {"Q q\n    int x", true}, {"string s", false},
      {"int[] xs", false},      {"Q? q", false},
      {"R r", false},
  };
  for (const Case& c : cases) {
    std::string src = std::string("struct Q {\n    int v\n}\nstruct R {\n    string s\n}\nstruct P {\n    ") +
                      c.fields + "\n}\nfun fill(P[] ps, P p) {\n    ps[0] = p\n}\n";
    Module m = lower_ok(src);
    expect_verifies(m);
    std::vector<std::string> calls = callees(m, "fill");
    EXPECT_EQ(count(calls, "__vesk_gen_free"), c.reused ? 0 : 1) << c.fields;
    EXPECT_EQ(count(calls, "__vesk_drop_P"), c.reused ? 0 : 1) << c.fields;
    // The reusing form still has a fresh block for an empty element slot.
    EXPECT_EQ(count(calls, "__vesk_copy_P"), c.reused ? 2 : 1) << c.fields;
    const Body* b = m.find_function("fill");
    ASSERT_NE(b, nullptr);
    int generation_steps = 0;
    for (const Inst* i : all_insts(*b)) {
      const auto* g = i->get_if<Inst::Gep>();
      if (g && dump(g->index) == "Const(Int(-2), I64)") ++generation_steps;
    }
    EXPECT_EQ(generation_steps, c.reused ? 1 : 0) << c.fields;
  }
}

// An array of struct arrays holds one pointer per row: 8 bytes each after
// the count, although the row type itself has no size.
TEST(LowerStructArrays, ArraysOfStructArraysHoldPointers) {
  Module m = lower_ok("struct P {\n    int x\n}\nfun main() {\n    P[][] g = [[P { x: 1 }], []]\n}\n");
  expect_verifies(m);
  const Body* b = m.find_function("main");
  ASSERT_NE(b, nullptr);
  std::vector<std::string> sizes;
  for (const Inst* i : all_insts(*b)) {
    const auto* c = i->get_if<Inst::Call>();
    if (c && c->callee == "__vesk_prelude_alloc") sizes.push_back(dump(c->args[0]));
  }
  EXPECT_EQ(sizes, (std::vector<std::string>{"Const(Int(16), I64)", "Const(Int(8), I64)", "Const(Int(24), I64)"}));
}

}  // namespace
}  // namespace vevez::ir::testing
