// Whole-program dumps of the literal, interpolation, enum and Result programs,
// a struct returned through its slot and copied, string joining, length and
// comparison, and Results that own copies of array and enum payloads, in
// golden/: each <name>.vesk lowers to exactly <name>.dump, and verifies.
// With BLESS=1 in the environment the dumps are rewritten from the lowering
// instead (review the diff before committing).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "ir/verify.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

std::string golden_path(const std::string& file) {
  return std::string(VEVEZ_SOURCE_DIR) + "/tests/unit/ir_lower/golden/" + file;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool blessing() {
  const char* b = std::getenv("BLESS");
  return b && std::string(b) == "1";
}

class GoldenProgram : public ::testing::TestWithParam<const char*> {};

TEST_P(GoldenProgram, DumpMatchesAndVerifies) {
  const std::string name = GetParam();
  std::string source = read_text(golden_path(name + ".vesk"));
  ASSERT_FALSE(source.empty()) << name << ".vesk is missing";
  Module m = lower_ok(source);
  expect_verifies(m);
  std::string dump = dump_program(m);
  if (blessing()) {
    std::ofstream(golden_path(name + ".dump"), std::ios::binary) << dump;
    return;
  }
  EXPECT_EQ(dump, read_text(golden_path(name + ".dump")));
}

INSTANTIATE_TEST_SUITE_P(Programs, GoldenProgram,
                         ::testing::Values("literals", "struct_defaults", "interpolation", "enums", "results",
                                           "struct_copy", "strings", "result_payloads"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace vevez::ir::testing
