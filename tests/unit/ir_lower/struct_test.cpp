// Struct values in the lowering: the return slot, methods, copies and the
// generated drop, copy and clone functions.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "golden.h"
#include "ir/dump.h"
#include "ir/verify.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

// The literal fills a frame slot, the result is copied into the caller's slot
// (the last parameter) and its address returned; the caller releases its slot
// before the call and passes it last.
TEST(LowerStruct, ReturnSlotGolden) {
  // The literal takes both fields from the parameters, and main reads a field of the result, so
  // the dump covers both sides of the call.
  Module m = lower_ok(R"vesk(struct Point {
    int x
    int y
}
fun make(int x, int y) : Point {
    return Point { x: x, y: y }
}
fun main() {
    Point p = make(1, 2)
    println(p.x)
}
)vesk");
  expect_verifies(m);
  golden::expect("ir_lower/golden/struct/ReturnSlotGolden.dump", dump_program(m));
  const Body* make = m.find_function("make");
  ASSERT_NE(make, nullptr);
  EXPECT_EQ(make->ret, IrType::ptr(IrType::struct_("Point")));
  // The parameters are x, y and then the slot, so back() picks the slot whatever the number of
  // declared parameters.
  EXPECT_EQ(make->local(make->params.back()).name, std::optional<std::string>("__sret"));
}

// Methods become free functions named after the struct, two underscores and the method. Those in
// the struct body and the one from the trait impl get the same form of name, and the call
// p.shifted() leaves out its argument so that the default has to be filled in.
TEST(LowerStruct, MethodsFollowFunctionsWithReceiverFirstAndAreExported) {
  Module m = lower_ok(R"vesk(struct Point {
    int x
    fun shifted(int by = 1) : Point {
        return Point { x: self.x + by }
    }
    fun len() : int {
        return self.x
    }
}
trait Sized {
    fun size() : long
}
impl Sized for Point {
    fun size() : long {
        return 2
    }
}
fun main() {
    Point p = Point { x: 1 }
    Point q = p.shifted()
    println(q.len())
    println(p.size())
}
)vesk");
  expect_verifies(m);
  // The order is part of the check: main comes first although it is written last, then the
  // struct's own methods, then the impl's, then the generated functions.
  EXPECT_EQ(program_function_names(m),
            (std::vector<std::string>{"main", "Point__shifted", "Point__len", "Point__size", "__vesk_drop_Point",
                                      "__vesk_copy_Point", "__vesk_clone_Point"}));
  const Body* shifted = m.find_function("Point__shifted");
  ASSERT_NE(shifted, nullptr);
  EXPECT_TRUE(shifted->exported);
  // Receiver, by and the return slot make three; the size is asserted first because the next lines
  // index up to 2.
  ASSERT_EQ(shifted->params.size(), 3u);
  EXPECT_EQ(shifted->local(shifted->params[0]).name, std::optional<std::string>("self"));
  EXPECT_EQ(shifted->local(shifted->params[0]).ty, IrType::ptr(IrType::struct_("Point")));
  EXPECT_EQ(shifted->local(shifted->params[2]).name, std::optional<std::string>("__sret"));
  // The default argument is lowered at the call site; the receiver goes first.
  const Body* main = m.find_function("main");
  // Without this flag the loop would pass having checked nothing if no call to the method were
  // found.
  bool found = false;
  for (const Inst* i : all_insts(*main)) {
    const auto* c = i->get_if<Inst::Call>();
    if (!c || c->callee != "Point__shifted") continue;
    found = true;
    ASSERT_EQ(c->args.size(), 3u);
    // Argument 0 is the receiver and 2 the return slot, so 1 holds the default value 1, passed as
    // a constant.
    EXPECT_TRUE(c->args[1].is_const());
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(count_calls(*main, "Point__len"), 1);
  // The user's len() must win over the built-in array length, which shares its name.
  EXPECT_EQ(count_calls(*main, "__vesk_array_len"), 0);
}

// B is declared before A, yet A's functions must come first, so declaration order cannot satisfy
// the expected list. A mixes a nested struct, a string and an int to show a different action for
// each field.
TEST(LowerStruct, GeneratedFunctionsInNameOrderWithFieldActions) {
  Module m = lower_ok(R"vesk(struct B {
    string s
}
struct A {
    B inner
    string name
    int n
}
fun main() {
    A a = A { inner: B { s: "x" }, name: "y", n: 1 }
    println(a.n)
}
)vesk");
  expect_verifies(m);
  EXPECT_EQ(program_function_names(m),
            (std::vector<std::string>{"main", "__vesk_drop_A", "__vesk_copy_A", "__vesk_clone_A", "__vesk_drop_B",
                                      "__vesk_copy_B", "__vesk_clone_B"}));
  const Body& drop_a = *m.find_function("__vesk_drop_A");
  // The nested B goes through its own drop function, the string name takes the one free, and the
  // int n needs no release.
  EXPECT_EQ(count_calls(drop_a, "__vesk_drop_B"), 1);
  EXPECT_EQ(count_calls(drop_a, "free"), 1);
  const Body& copy_a = *m.find_function("__vesk_copy_A");
  EXPECT_EQ(count_calls(copy_a, "__vesk_copy_B"), 1);
  // Only name is duplicated here; the string inside inner is left to B's copy function.
  EXPECT_EQ(count_calls(copy_a, "__vesk_str_dup"), 1);
  // Every body id is unique.
  std::vector<uint32_t> ids;
  for (const Body& b : m.functions) ids.push_back(b.id);
  // Sorting puts equal ids side by side, so adjacent_find reaches the end only when no id repeats.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST(LowerStruct, AProgramWithoutStructsGetsOnlyTheAnyRecordFunctions) {
  Module m = lower_ok("fun main() {\n    println(1)\n}\n");
  // Reads m.functions directly, so the list holds each body in the module, the VeskAny ones
  // included.
  std::vector<std::string> names;
  for (const Body& b : m.functions) names.push_back(b.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"main", "__vesk_drop_VeskAny", "__vesk_copy_VeskAny", "__vesk_clone_VeskAny"}));
}

// Both declaration forms copy a struct held elsewhere; a fresh value is adopted.
TEST(LowerStruct, DeclarationsCopyAndAdopt) {
  Module m = lower_ok(R"vesk(struct P {
    int x
}
fun main() {
    P a = P { x: 1 }
    auto b = a
    P c = a
    println(b.x + c.x)
}
)vesk");
  expect_verifies(m);
  // One copy for b and one for c; a takes over its literal without a call, which would otherwise
  // make three.
  EXPECT_EQ(count_calls(*m.find_function("main"), "__vesk_copy_P"), 2);
}

// text() returns a string result but unwraps a long one, so choosing the helper by the enclosing
// function's type would give the wrong suffix: l for long, s for string.
TEST(LowerStruct, TryPicksTheUnwrapOfTheResultsOwnType) {
  Module m = lower_ok(R"vesk(fun count() : Result<long, string> {
    long five = 5
    return Ok(five)
}
fun text() : Result<string, string> {
    long n = count()?
    return Ok("n")
}
fun main() {
    println(text()?)
}
)vesk");
  expect_verifies(m);
  EXPECT_EQ(count_calls(*m.find_function("count"), "__vesk_ok_l"), 1);
  EXPECT_EQ(count_calls(*m.find_function("text"), "__vesk_unwrap_l"), 1);
  EXPECT_EQ(count_calls(*m.find_function("text"), "__vesk_ok_s"), 1);
  EXPECT_EQ(count_calls(*m.find_function("main"), "__vesk_unwrap_s"), 1);
}

}  // namespace
}  // namespace vevez::ir::testing
