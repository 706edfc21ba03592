/*
 * Lowers five small programs from kCases, compares each module's dump with the file of the same
 * name under golden/small, and then runs the verifier on it. The shape tests reuse two of the same
 * sources and compare block labels in creation order, which the dumps leave out. They reach their
 * programs by position in kCases, so the order of that array matters to them.
 */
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

const GoldenCase kCases[] = {
    {"Hello",
     R"vesk(fun main() {
    println("Hello, vesk!")
}
)vesk"},
    {"IntVariable",
     R"vesk(fun main() {
    int x = 5
    println(x)
}
)vesk"},
    {"TwoParameterAdd",
     R"vesk(fun add(int a, int b): int {
    return a + b
}
fun main(): int {
    return add(1, 2)
}
)vesk"},
    {"WhileWithIf",
     R"vesk(fun main() {
    int i = 0
    while (i < 3) {
        if (i == 1) {
            print(i)
        } else {
            i += 1
        }
        i = i + 1
    }
}
)vesk"},
    {"Loops",
     R"vesk(fun main() {
    for (int k in 0..3) {
        if (k == 1) { continue }
        print(k)
    }
    for (int j = 0; j < 2; j++) {
        break
    }
    do {
        print(1)
    } while (false)
}
)vesk"},
};

class LowerGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(LowerGolden, DumpMatchesAndVerifies) {
  const GoldenCase& c = GetParam();
  Module m = lower_ok(c.source);
  golden::expect("ir_lower/golden/small/" + std::string(c.name) + ".dump", dump_program(m));
  auto verified = verify_module(m);
  EXPECT_TRUE(verified.ok()) << (verified.ok() ? "" : verified.error());
}

INSTANTIATE_TEST_SUITE_P(Programs, LowerGolden, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

// The dump leaves labels out; the shapes are fixed by the labels in creation order.
std::vector<std::string> labels(const Body& b) {
  std::vector<std::string> out;
  for (const Block& blk : b.blocks) out.push_back(blk.label);
  return out;
}

TEST(LowerShapes, WhileAndIfBlocksInCreationOrder) {
  // Index 3 is WhileWithIf. An if creates its after block ahead of then and else, so if_after_4
  // comes before if_then_5 though control reaches it last.
  Module m = lower_ok(kCases[3].source);
  EXPECT_EQ(labels(*m.find_function("main")),
            (std::vector<std::string>{"entry_0", "while_cond_1", "while_body_2", "while_after_3", "if_after_4",
                                      "if_then_5", "if_else_6"}));
}

TEST(LowerShapes, LoopBlocksInCreationOrder) {
  // Index 4 is Loops. The if around `continue` has no else, yet an if_else block is made for it,
  // and the for loop keeps its step block although its body breaks at once.
  Module m = lower_ok(kCases[4].source);
  EXPECT_EQ(labels(*m.find_function("main")),
            (std::vector<std::string>{"entry_0", "range_cond_1", "range_body_2", "range_step_3", "range_after_4",
                                      "if_after_5", "if_then_6", "if_else_7", "for_cond_8", "for_body_9", "for_step_10",
                                      "for_after_11", "do_body_12", "do_cond_13", "do_after_14"}));
}

}  // namespace
}  // namespace vevez::ir::testing
