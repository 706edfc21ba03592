// Match statements and enum values.

#include <gtest/gtest.h>

#include "ir/dump.h"
#include "ir/verify.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

// Collects the labels in the order the body lists its blocks, which lets a test compare the shape
// of a whole match at once. In the lists expected below, the number ending each label equals the
// block's position.
std::vector<std::string> labels(const Body& b) {
  std::vector<std::string> out;
  for (const Block& blk : b.blocks) out.push_back(blk.label);
  return out;
}

TEST(LowerMatch, ValueArmsTestInOrderAndWildcardEndsTheMatch) {
  Module m = lower_ok(R"(fun main() {
    int x = 2
    match (x) {
        1 => println(10)
        2 => println(20)
        _ => println(30)
        3 => println(40)
    }
})");
  const Body& b = *m.find_function("main");
  // The `1` arm makes blocks 2 and 3 and the `2` arm blocks 4 and 5; the wildcard needs no test
  // and makes only block 6. The `3` arm comes after the wildcard, can't be reached and gets no
  // block. The block after the match precedes the arms because it has the lower number.
  EXPECT_EQ(labels(b), (std::vector<std::string>{"entry_0", "match_after_1", "match_arm_2", "match_next_3",
                                                 "match_arm_4", "match_next_5", "match_arm_6"}));
  int loads = 0;
  for (const Inst* i : all_insts(b)) loads += i->is<Inst::Load>();
  EXPECT_EQ(loads, 1);  // the scrutinee is evaluated once
  expect_verifies(m);
}

TEST(LowerMatch, StringArmsCompareContents) {
  Module m = lower_ok("fun f(string s) {\n    match (s) {\n        \"a\" => println(1)\n    }\n}\n");
  // The needle covers callee and arguments together: the parameter is used directly as local 0,
  // and the literal is the second argument.
  EXPECT_NE(
      dump_module(m).find("callee: \"__vesk_str_eq\", args: [Use(Local(LocalId(0))), Const(Str(\"a\"), Ptr(I8))]"),
      std::string::npos);
  expect_verifies(m);
}

TEST(LowerMatch, UnitEnumValuesAreTheirIndexes) {
  Module m = lower_ok(R"(enum Color { Red, Green, Blue }
fun main() {
    Color c = Color::Blue
    match (c) {
        Red => println(0)
        Color.Blue => println(2)
    }
})");
  // `Blue` is the third variant, so 2 is stored in the slot of `c`, local 0. Local 1 is the left
  // side of both comparisons, so the two arms test one loaded value, first against 0 and then
  // against 2.
  std::string d = dump_body(*m.find_function("main"));
  EXPECT_NE(d.find("Store { dest_ptr: Local(LocalId(0)), value: Const(Int(2), I32) }"), std::string::npos) << d;
  EXPECT_NE(d.find("op: Eq, lhs: Use(Local(LocalId(1))), rhs: Const(Int(0), I32)"), std::string::npos) << d;
  // The qualified pattern tests its own variant instead of matching everything.
  EXPECT_NE(d.find("op: Eq, lhs: Use(Local(LocalId(1))), rhs: Const(Int(2), I32)"), std::string::npos) << d;
  expect_verifies(m);
}

TEST(LowerMatch, GuardIsTestedAfterThePatternWithItsBinding) {
  Module m = lower_ok(R"(fun f(int x) {
    match (x) {
        n if n > 5 => println(n)
        _ => println(0)
    }
})");
  const Body& b = *m.find_function("f");
  EXPECT_EQ(labels(b), (std::vector<std::string>{"entry_0", "match_after_1", "match_arm_2", "match_next_3",
                                                 "match_body_4", "match_arm_5"}));
  // Block 2 is `match_arm_2`. A bare name matches every value, so the branch that ends this block
  // is the guard's: when `n > 5` is false, control must go to block 3, `match_next_3`, where the
  // wildcard arm follows. With a guard, the arm's statements move to a block of their own,
  // `match_body_4`.
  const Block& arm = b.blocks[2];
  ASSERT_TRUE(arm.terminator.is<Terminator::Branch>());
  EXPECT_EQ(arm.terminator.as<Terminator::Branch>().else_bb, BlockId{3});
  expect_verifies(m);
}

// Neither a test nor an arm block is made for `int n`, so the print inside the arm leaves no block
// behind.
TEST(LowerMatch, TypedArmOnAPlainValueIsNeverChosen) {
  Module m = lower_ok("fun f(int x) {\n    match (x) {\n        int n => println(n)\n    }\n}\n");
  EXPECT_EQ(labels(*m.find_function("f")), (std::vector<std::string>{"entry_0", "match_after_1"}));
}

}  // namespace
}  // namespace vevez::ir::testing
