// Arrays, string methods and runtime builtins: golden dumps of an array
// literal and a checked element read, and the calls each form selects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden.h"
#include "ir/dump.h"
#include "ir/verify.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

struct GoldenCase {
  const char* name;
  const char* source;
};

const GoldenCase kArrayCases[] = {
    {"ArrayLiteral",
     R"vesk(fun main() {
    long[] xs = [1, 2]
}
)vesk"},
    {"CheckedRead",
     R"vesk(fun at(int[] xs, int i): int {
    return xs[i]
}
)vesk"},
};

class LowerArrayGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(LowerArrayGolden, DumpMatchesAndVerifies) {
  const GoldenCase& c = GetParam();
  Module m = lower_ok(c.source);
  golden::expect("ir_lower/golden/array/" + std::string(c.name) + ".dump", dump_program(m));
  auto verified = verify_module(m);
  EXPECT_TRUE(verified.ok()) << (verified.ok() ? "" : verified.error());
}

INSTANTIATE_TEST_SUITE_P(Programs, LowerArrayGolden, ::testing::ValuesIn(kArrayCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

bool calls(const Module& m, const std::string& fn, const std::string& callee) {
  for (const std::string& c : callees(m, fn)) {
    if (c == callee) return true;
  }
  return false;
}

// Each element type is pushed, popped and sorted at its own width.
TEST(LowerArrays, PushPopAndSortAtTheElementWidth) {
  struct Case {
    const char* elem;
    const char* value;
    const char* push;
    const char* pop;
    const char* sort;
  };
  const Case cases[] = {
      {"int", "1", "__vesk_array_push_i32", "__vesk_array_pop_i32", "__vesk_sort_i32"},
      {"long", "5000000000", "__vesk_array_push_i64", "__vesk_array_pop_i64", "__vesk_sort_i64"},
      {"double", "2.5", "__vesk_array_push_f64", "__vesk_array_pop_f64", "__vesk_sort_f64"},
      {"bool", "true", "__vesk_array_push_i8", "__vesk_array_pop_i8", "__vesk_sort_u8"},
      {"byte", "7", "__vesk_array_push_i8", "__vesk_array_pop_i8", "__vesk_sort_u8"},
      {"ulong", "7", "__vesk_array_push_i64", "__vesk_array_pop_i64", "__vesk_sort_u64"},
      {"string", "\"s\"", "__vesk_array_push_ptr", "__vesk_array_pop_ptr", "__vesk_sort_str"},
  };
  for (const Case& c : cases) {
    std::string elem = c.elem;
    std::string src = "fun main() {\n    " + elem + "[] xs = []\n    xs.push(" + c.value + ")\n    sort(xs)\n    " +
                      elem + " v = xs.pop()\n}\n";
    Module m = lower_ok(src);
    EXPECT_TRUE(calls(m, "main", c.push)) << src;
    EXPECT_TRUE(calls(m, "main", c.pop)) << src;
    EXPECT_TRUE(calls(m, "main", c.sort)) << src;
    EXPECT_TRUE(verify_module(m).ok()) << src;
  }
  // Nested arrays hold pointers: the pushed array is a copy the outer one owns.
  Module m = lower_ok("fun main() {\n    int[][] g = []\n    int[] r = [1]\n    g.push(r)\n}\n");
  EXPECT_TRUE(calls(m, "main", "__vesk_array_dup_data"));
  EXPECT_TRUE(calls(m, "main", "__vesk_array_push_raw"));
}

// A push on a variable stores the grown array back into it.
TEST(LowerArrays, PushStoresTheGrownArrayBack) {
  Module m = lower_ok("fun main() {\n    int[] xs = []\n    xs.push(1)\n}\n");
  const Body* b = m.find_function("main");
  ASSERT_NE(b, nullptr);
  std::vector<const Inst*> insts = all_insts(*b);
  bool stored_after_push = false;
  for (size_t k = 0; k + 1 < insts.size(); ++k) {
    const auto* c = insts[k]->get_if<Inst::Call>();
    if (!c || c->callee != "__vesk_array_push_i32" || !c->dest) continue;
    const auto* st = insts[k + 1]->get_if<Inst::Store>();
    stored_after_push = st && st->value.is_use() && st->value.place() == *c->dest;
  }
  EXPECT_TRUE(stored_after_push);
}

// Raw pointers have no header: their element accesses are not checked.
TEST(LowerArrays, RawPointersIndexWithoutBoundsCheck) {
  Module m = lower_ok(
      "extern fun calloc(long n, long size): ptr<int>\nfun main() {\n    ptr<int> p = calloc(2, 4)\n"
      "    unsafe {\n        p[1] = 3\n        int v = p[1]\n    }\n}\n");
  EXPECT_FALSE(calls(m, "main", "__vesk_bounds_fail"));
  Module checked = lower_ok("fun main() {\n    int[] p = [1, 2]\n    p[1] = 3\n}\n");
  EXPECT_TRUE(calls(checked, "main", "__vesk_bounds_fail"));
}

// The free form of a string method emits the method form's instructions.
TEST(LowerStrings, FreeFormsMatchTheMethodForms) {
  Module method = lower_ok("fun main() {\n    string s = \"abcd\"\n    string t = s.substring(1, 3)\n}\n");
  Module free_form = lower_ok("fun main() {\n    string s = \"abcd\"\n    string t = substring(s, 1, 3)\n}\n");
  EXPECT_EQ(dump_module(method), dump_module(free_form));
  EXPECT_TRUE(calls(method, "main", "__vesk_str_substring"));
  Module split = lower_ok("fun main() {\n    string[] p = \"a b\".split(\" \")\n}\n");
  EXPECT_TRUE(calls(split, "main", "__vesk_str_split"));
  // A fresh array from split is stored without a copy.
  EXPECT_FALSE(calls(split, "main", "__vesk_array_dup_ptr"));
}

// Declarations and returns of an array some variable owns store copies.
TEST(LowerArrays, BorrowedArraysAreCopied) {
  Module m = lower_ok(
      "int[] kept = [1]\nfun get(): int[] {\n    return kept\n}\nfun main() {\n    string[] a = [\"x\"]\n"
      "    string[] b = a\n}\n");
  EXPECT_TRUE(calls(m, "get", "__vesk_array_dup_data"));
  EXPECT_TRUE(calls(m, "main", "__vesk_array_dup_ptr"));
}

// A function of the program named like a builtin is the one called.
TEST(LowerArrays, ProgramFunctionsWinOverBuiltinNames) {
  Module m = lower_ok(
      "fun sort(int[] xs): int {\n    return 1\n}\nfun main() {\n    int[] xs = [2, 1]\n    int r = sort(xs)\n}\n");
  EXPECT_TRUE(calls(m, "main", "sort"));
  EXPECT_FALSE(calls(m, "main", "__vesk_sort_i32"));
}

// The element pop() takes out of an array of pointers now belongs to the
// caller, who releases it by its own type.
TEST(LowerArrayOps, PoppedStringsAndNestedArraysAreOwned) {
  struct Case {
    const char* decl;
    DropKind kind;
  } cases[] = {
      {"string[] xs = [\"a\"]", DropKind::Free},
      {"int[][] xs = [[1]]", DropKind::ArrayFreeData},
      {"string[][] xs = [[\"a\"]]", DropKind::ArrayFreePtr},
  };
  for (const Case& c : cases) {
    Module m = lower_ok(std::string("fun main() {\n    ") + c.decl + "\n    auto x = xs.pop()\n    println(x)\n}\n");
    const Body& b = *m.find_function("main");
    int pops = 0;
    for (const Inst* i : all_insts(b)) {
      const auto* call = i->get_if<Inst::Call>();
      if (!call || call->callee != "__vesk_array_pop_ptr") continue;
      ++pops;
      EXPECT_EQ(b.local(call->dest->local).drop_kind, c.kind) << c.decl;
    }
    EXPECT_EQ(pops, 1) << c.decl;
  }
}

// A plain array parameter whose length is all its methods read is the
// caller's array, read in place; one that is pushed onto is a copy.
TEST(LowerArrays, AParameterWhoseLengthIsReadIsNotCopied) {
  Module m = lower_ok(
      "fun count(string[] xs): long {\n    long n = 0\n    for (int i = 0; i < xs.len(); i++) {\n"
      "        n = n + len(xs[i])\n    }\n    return n + xs.length()\n}\n"
      "fun grow(string[] xs): long {\n    xs.push(\"y\")\n    return xs.len()\n}\n"
      "fun main() {\n    string[] a = [\"x\"]\n    long n = count(a) + grow(a)\n}\n");
  EXPECT_FALSE(calls(m, "count", "__vesk_array_dup_ptr"));
  EXPECT_TRUE(calls(m, "grow", "__vesk_array_dup_ptr"));
  EXPECT_TRUE(verify_module(m).ok());
}

}  // namespace
}  // namespace vevez::ir::testing
