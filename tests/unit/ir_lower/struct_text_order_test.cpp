// Printing and sorting structs through their generated text and order
// functions, and inout arguments that are elements and fields.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ir/dump.h"
#include "ir/verify.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

constexpr const char* kStructs = R"vesk(struct Tag {
    string label
    bool on
}
struct Item {
    int rank
    Tag tag
    Tag[] more
}
)vesk";

std::vector<std::string> generated(const Module& m) {
  std::vector<std::string> out;
  for (const std::string& n : program_function_names(m)) {
    if (n.starts_with("__vesk_text_") || n.starts_with("__vesk_order_")) out.push_back(n);
  }
  return out;
}

// Only what a print or a sort asked for is generated, with the nested
// structs' own functions, in name order after every other body.
TEST(LowerStructText, PrintAndSortGenerateTheirFunctionsOnDemand) {
  Module none = lower_verified(std::string(kStructs) + "fun main() {\n    Tag t = Tag { label: \"a\", on: true }\n}\n");
  EXPECT_TRUE(generated(none).empty());

  Module m = lower_verified(std::string(kStructs) +
                            "fun main() {\n    Item[] xs = []\n    println(xs)\n    Tag[] ts = []\n"
                            "    sort(ts)\n    println(\"${ts[0]}\")\n}\n");
  EXPECT_EQ(generated(m), (std::vector<std::string>{"__vesk_text_Item", "__vesk_text_Tag", "__vesk_order_Tag"}));
  std::vector<std::string> names = program_function_names(m);
  // The text and order functions (the value texts they ask for among them) come last.
  auto first = std::find(names.begin(), names.end(), "__vesk_text_Item");
  ASSERT_NE(first, names.end());
  EXPECT_TRUE(std::all_of(first, names.end(), [](const std::string& n) {
    return n.starts_with("__vesk_text") || n.starts_with("__vesk_order_");
  }));
  EXPECT_TRUE(std::none_of(names.begin(), first, [](const std::string& n) { return n.starts_with("__vesk_text"); }));
  std::vector<std::string> calls = callees(m, "main");
  auto has = [&](const char* c) { return std::find(calls.begin(), calls.end(), c) != calls.end(); };
  EXPECT_TRUE(has("__vesk_struct_array_to_s"));
  EXPECT_TRUE(has("__vesk_sort_structs"));
  EXPECT_TRUE(has("__vesk_text_Tag"));
  // Every owned field text is released inside the text function.
  std::vector<std::string> item = callees(m, "__vesk_text_Item");
  EXPECT_EQ(std::count(item.begin(), item.end(), "free"), 2);
}

// The order function compares field by field: a nested struct by its own
// order, a string through the runtime's null-safe order, a bool widened
// first so that false comes before true.
TEST(LowerStructText, OrderComparesFieldsInDeclarationOrder) {
  Module m = lower_verified(
      "struct In {\n    bool on\n}\nstruct Out {\n    long n\n    string s\n    In in\n}\n"
      "fun main() {\n    Out[] xs = []\n    sort(xs)\n}\n");
  EXPECT_EQ(callees(m, "__vesk_order_Out"), (std::vector<std::string>{"__vesk_str_order", "__vesk_order_In"}));
  const Body* in = m.find_function("__vesk_order_In");
  ASSERT_NE(in, nullptr);
  int casts = 0;
  for (const Inst* i : all_insts(*in)) casts += i->get_if<Inst::Cast>() ? 1 : 0;
  EXPECT_EQ(casts, 2);
}

TEST(LowerStructText, FieldsWithoutAnOrderAreRefusedWhereAsked) {
  struct Case {
    const char* source;
    const char* message;
    const char* at;
  };
  const Case cases[] = {
      {"struct A {\n    int[] v\n    map<string, int> m\n}\nfun main() {\n    A[] xs = []\n    sort(xs)\n}\n",
       "sorting arrays of structs with fields of this type (`A.m`)", "sort(xs)"},
      {"struct B {\n    int n\n}\nstruct A {\n    B[] bs\n    fun(int): int f\n}\nfun main() {\n"
       "    A x = A { bs: [], f: fun (int v) : int { return v } }\n    println(x == x)\n}\n",
       "comparisons of structs with fields of this type (`A.f`)", "x == x"},
  };
  for (const Case& c : cases) {
    auto r = lower_source(c.source);
    ASSERT_FALSE(r.ok()) << c.source;
    EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
    std::string_view src(c.source);
    ASSERT_LE(r.error().span.start, src.size());
    EXPECT_TRUE(src.substr(r.error().span.start).starts_with(c.at)) << src.substr(r.error().span.start);
  }
}

// An element goes to an inout parameter as its own address, after the
// bounds check; a struct element as the address of its heap copy.
TEST(LowerInout, ElementsAndFieldsPassTheirAddresses) {
  Module m = lower_verified(
      "struct S {\n    int n\n}\nfun bump(inout int v) {\n    v = v + 1\n}\nfun reset(inout S s) {\n"
      "    s.n = 0\n}\nfun main() {\n    int[] xs = [1]\n    bump(xs[0])\n    S[] ss = [S { n: 1 }]\n"
      "    reset(ss[0])\n    S one = S { n: 2 }\n    bump(one.n)\n}\n");
  std::vector<std::string> calls = callees(m, "main");
  auto at = [&](const char* c) { return std::find(calls.begin(), calls.end(), c) - calls.begin(); };
  EXPECT_LT(at("__vesk_bounds_fail"), at("bump"));
  const Body* main = m.find_function("main");
  ASSERT_NE(main, nullptr);
  for (const Inst* i : all_insts(*main)) {
    const auto* c = i->get_if<Inst::Call>();
    if (!c || (c->callee != "bump" && c->callee != "reset")) continue;
    ASSERT_EQ(c->args.size(), 1u);
    IrType want = c->callee == "bump" ? IrType::ptr(IrType::i32()) : IrType::ptr(IrType::struct_("S"));
    EXPECT_EQ(main->local(c->args[0].place().local).ty, want) << c->callee;
  }
}

}  // namespace
}  // namespace vevez::ir::testing
