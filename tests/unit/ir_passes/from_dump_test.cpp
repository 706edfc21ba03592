// The auto-drop pass run on dumped modules: each <case>.in.dump under
// ir_passes/golden is the detailed dump of a lowered module, read back
// (ir/dump_reader.h); the dump of what the pass makes of it is the golden
// <case>.out.dump.

#include <gtest/gtest.h>

#include <string>

#include "golden.h"
#include "ir/dump.h"
#include "ir/dump_reader.h"
#include "ir/passes/auto_drop.h"
#include "ir/verify.h"

namespace vevez::ir::passes {
namespace {

class AutoDropFromDump : public ::testing::TestWithParam<const char*> {};

TEST_P(AutoDropFromDump, GivesItsGoldenDump) {
  const std::string name = GetParam();
  const std::string input = golden::read("ir_passes/golden/" + name + ".in.dump");
  ASSERT_FALSE(input.empty()) << name << ".in.dump is missing";
  auto m = read_module(input);
  ASSERT_TRUE(m.ok()) << m.error();
  ASSERT_TRUE(auto_drop(*m).ok());
  EXPECT_TRUE(verify_module(*m).ok());
  golden::expect("ir_passes/golden/" + name + ".out.dump", dump_module(*m));
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoDropFromDump, ::testing::Values("overwritten_text", "returned_struct"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace vevez::ir::passes
