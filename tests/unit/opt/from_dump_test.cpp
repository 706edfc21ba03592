// The optimiser run on dumped modules: each <case>.in.dump under opt/golden
// is the detailed dump of a lowered and auto-dropped module, read back
// (ir/dump_reader.h) and optimised; the dump of the result is the golden
// <case>.out.dump. The inputs do not follow the lowering as it changes, so
// these tests show what the passes do to a fixed module.

#include <gtest/gtest.h>

#include <string>

#include "golden.h"
#include "ir/dump.h"
#include "ir/dump_reader.h"
#include "ir/verify.h"
#include "opt/optimize.h"

namespace vevez::opt {
namespace {

class OptimiseFromDump : public ::testing::TestWithParam<const char*> {};

TEST_P(OptimiseFromDump, GivesItsGoldenDump) {
  const std::string name = GetParam();
  const std::string input = golden::read("opt/golden/" + name + ".in.dump");
  ASSERT_FALSE(input.empty()) << name << ".in.dump is missing";
  auto m = ir::read_module(input);
  ASSERT_TRUE(m.ok()) << m.error();
  ASSERT_TRUE(ir::verify_module(*m).ok());
  auto done = optimize_module(*m, 2);
  ASSERT_TRUE(done.ok()) << done.error();
  golden::expect("opt/golden/" + name + ".out.dump", ir::dump_module(*m));
}

INSTANTIATE_TEST_SUITE_P(Cases, OptimiseFromDump, ::testing::Values("counted_loop", "inlined_call"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace vevez::opt
