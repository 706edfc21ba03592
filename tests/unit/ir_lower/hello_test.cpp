/*
 * Lowers the smallest programs and checks what comes out: the hello example down to its one call,
 * and an empty source down to what the lowering adds by itself. The empty cases compare a dump of
 * the whole module with a golden text, so a change to the added functions shows up there even when
 * the counts stay the same.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "golden.h"
#include "ir/dump.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

TEST(LowerHello, MainHoldsOnePrintfOfTheGreeting) {
  std::ifstream in(std::string(VEVEZ_SOURCE_DIR) + "/examples/hello.vesk");
  std::stringstream text;
  // A file that cannot be opened leaves the text empty instead of raising an error.
  text << in.rdbuf();
  Module m = lower_ok(text.str());
  const Body* main = m.find_function("main");
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->ret.is(IrTypeKind::Void));
  EXPECT_TRUE(main->exported);
  ASSERT_EQ(main->blocks.size(), 1u);
  const Block& entry = main->blocks[0];
  EXPECT_EQ(entry.label, "entry_0");
  ASSERT_EQ(entry.insts.size(), 1u);
  const auto* call = entry.insts[0].get_if<Inst::Call>();
  ASSERT_NE(call, nullptr);
  EXPECT_FALSE(call->dest.has_value());
  EXPECT_EQ(call->callee, "printf");
  ASSERT_EQ(call->args.size(), 2u);
  // The newline sits in the format and the greeting is a separate argument, so a percent sign in a
  // printed text is not read as a conversion.
  EXPECT_EQ(call->args[0], Operand::constant(Const::str("%s\n"), IrType::str()));
  EXPECT_EQ(call->args[1], Operand::constant(Const::str("Hello, vesk!"), IrType::str()));
  EXPECT_TRUE(call->ret_ty.is(IrTypeKind::Void));
  ASSERT_TRUE(entry.terminator.is<Terminator::Return>());
  EXPECT_FALSE(entry.terminator.as<Terminator::Return>().value.has_value());
}

// The functions of the any-value record: its string and bytes are owned,
// the rest are plain fields.

TEST(LowerHello, EmptyProgramHoldsOnlyTheAnyRecordAndItsFunctions) {
  Module m = lower_ok("");
  golden::expect("ir_lower/golden/hello/EmptyProgram.dump", dump_module(m));
  EXPECT_EQ(m.structs.size(), 1u);
  EXPECT_NE(m.structs.find("VeskAny"), nullptr);
  EXPECT_TRUE(m.globals.empty());
  EXPECT_TRUE(m.externs.empty());
  EXPECT_FALSE(m.init_fn.has_value());
}

TEST(LowerHello, EmptyProgramInTestModeReportsThroughMain) {
  // The second argument turns on test mode, the one difference from the test above.
  Module m = lower_ok("", true);
  golden::expect("ir_lower/golden/hello/EmptyProgramInTestMode.dump", dump_module(m));
}

}  // namespace
}  // namespace vevez::ir::testing
