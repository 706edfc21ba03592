// Whole-program dumps of the literal, interpolation, enum and Result programs,
// a struct returned through its slot and copied, string joining, length and
// comparison, and Results that own copies of array and enum payloads, in
// golden/: each <name>.vesk lowers to exactly <name>.dump, and verifies.
// With BLESS=1 in the environment the dumps are rewritten from the lowering
// instead (review the diff before committing).

#include <gtest/gtest.h>

#include <string>

#include "golden.h"
#include "ir/verify.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

class GoldenProgram : public ::testing::TestWithParam<const char*> {};

TEST_P(GoldenProgram, DumpMatchesAndVerifies) {
  const std::string name = GetParam();
  std::string source = golden::read("ir_lower/golden/" + name + ".vesk");
  ASSERT_FALSE(source.empty()) << name << ".vesk is missing";
  Module m = lower_ok(source);
  expect_verifies(m);
  golden::expect("ir_lower/golden/" + name + ".dump", dump_program(m));
}

INSTANTIATE_TEST_SUITE_P(Programs, GoldenProgram,
                         ::testing::Values("literals", "struct_defaults", "interpolation", "enums", "results",
                                           "struct_copy", "strings", "result_payloads"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace vevez::ir::testing
