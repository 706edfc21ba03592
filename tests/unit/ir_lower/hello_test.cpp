#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ir/dump.h"
#include "lower_fixture.h"

namespace vevez::ir::testing {
namespace {

TEST(LowerHello, MainHoldsOnePrintfOfTheGreeting) {
  std::ifstream in(std::string(VEVEZ_SOURCE_DIR) + "/examples/hello.vesk");
  std::stringstream text;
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
  EXPECT_EQ(call->args[0], Operand::constant(Const::str("%s\n"), IrType::str()));
  EXPECT_EQ(call->args[1], Operand::constant(Const::str("Hello, vesk!"), IrType::str()));
  EXPECT_TRUE(call->ret_ty.is(IrTypeKind::Void));
  ASSERT_TRUE(entry.terminator.is<Terminator::Return>());
  EXPECT_FALSE(entry.terminator.as<Terminator::Return>().value.has_value());
}

// The functions of the any-value record: its string and bytes are owned,
// the rest are plain fields.
constexpr const char* kAnyRecordFns = R"dump(fn __vesk_drop_VeskAny params=[LocalId(0)]
  GepField { dest: Local(LocalId(1)), base: Local(LocalId(0)), struct_name: "VeskAny", field_idx: 3, field_ty: Ptr(I8) }
  Load { dest: Local(LocalId(2)), src_ptr: Local(LocalId(1)), ty: Ptr(I8) }
  Call { dest: None, callee: "free", args: [Use(Local(LocalId(2)))], ret_ty: Void }
  Store { dest_ptr: Local(LocalId(1)), value: Const(Null, Ptr(I8)) }
  GepField { dest: Local(LocalId(3)), base: Local(LocalId(0)), struct_name: "VeskAny", field_idx: 4, field_ty: Ptr(U8) }
  Load { dest: Local(LocalId(4)), src_ptr: Local(LocalId(3)), ty: Ptr(U8) }
  Call { dest: None, callee: "__vesk_array_free_data", args: [Use(Local(LocalId(4)))], ret_ty: Void }
  Store { dest_ptr: Local(LocalId(3)), value: Const(Null, Ptr(U8)) }
  -> Return(None)
fn __vesk_copy_VeskAny params=[LocalId(0), LocalId(1)]
  GepField { dest: Local(LocalId(2)), base: Local(LocalId(1)), struct_name: "VeskAny", field_idx: 0, field_ty: I32 }
  GepField { dest: Local(LocalId(3)), base: Local(LocalId(0)), struct_name: "VeskAny", field_idx: 0, field_ty: I32 }
  Load { dest: Local(LocalId(4)), src_ptr: Local(LocalId(2)), ty: I32 }
  Store { dest_ptr: Local(LocalId(3)), value: Use(Local(LocalId(4))) }
  GepField { dest: Local(LocalId(5)), base: Local(LocalId(1)), struct_name: "VeskAny", field_idx: 1, field_ty: I64 }
  GepField { dest: Local(LocalId(6)), base: Local(LocalId(0)), struct_name: "VeskAny", field_idx: 1, field_ty: I64 }
  Load { dest: Local(LocalId(7)), src_ptr: Local(LocalId(5)), ty: I64 }
  Store { dest_ptr: Local(LocalId(6)), value: Use(Local(LocalId(7))) }
  GepField { dest: Local(LocalId(8)), base: Local(LocalId(1)), struct_name: "VeskAny", field_idx: 2, field_ty: F64 }
  GepField { dest: Local(LocalId(9)), base: Local(LocalId(0)), struct_name: "VeskAny", field_idx: 2, field_ty: F64 }
  Load { dest: Local(LocalId(10)), src_ptr: Local(LocalId(8)), ty: F64 }
  Store { dest_ptr: Local(LocalId(9)), value: Use(Local(LocalId(10))) }
  GepField { dest: Local(LocalId(11)), base: Local(LocalId(1)), struct_name: "VeskAny", field_idx: 3, field_ty: Ptr(I8) }
  GepField { dest: Local(LocalId(12)), base: Local(LocalId(0)), struct_name: "VeskAny", field_idx: 3, field_ty: Ptr(I8) }
  Load { dest: Local(LocalId(13)), src_ptr: Local(LocalId(11)), ty: Ptr(I8) }
  Call { dest: Some(Local(LocalId(14))), callee: "__vesk_str_dup", args: [Use(Local(LocalId(13)))], ret_ty: Ptr(I8) }
  Store { dest_ptr: Local(LocalId(12)), value: Use(Local(LocalId(14))) }
  GepField { dest: Local(LocalId(15)), base: Local(LocalId(1)), struct_name: "VeskAny", field_idx: 4, field_ty: Ptr(U8) }
  GepField { dest: Local(LocalId(16)), base: Local(LocalId(0)), struct_name: "VeskAny", field_idx: 4, field_ty: Ptr(U8) }
  Load { dest: Local(LocalId(17)), src_ptr: Local(LocalId(15)), ty: Ptr(U8) }
  Call { dest: Some(Local(LocalId(18))), callee: "__vesk_array_dup_data", args: [Use(Local(LocalId(17))), Const(Int(1), I64)], ret_ty: Ptr(U8) }
  Store { dest_ptr: Local(LocalId(16)), value: Use(Local(LocalId(18))) }
  -> Return(None)
fn __vesk_clone_VeskAny params=[LocalId(0)]
  Alloc { dest: Local(LocalId(1)), ty: Struct("VeskAny") }
  Call { dest: None, callee: "__vesk_copy_VeskAny", args: [Use(Local(LocalId(1))), Use(Local(LocalId(0)))], ret_ty: Void }
  -> Return(Some(Use(Local(LocalId(1)))))
)dump";

TEST(LowerHello, EmptyProgramHoldsOnlyTheAnyRecordAndItsFunctions) {
  Module m = lower_ok("");
  EXPECT_EQ(dump_module(m), kAnyRecordFns);
  EXPECT_EQ(m.structs.size(), 1u);
  EXPECT_NE(m.structs.find("VeskAny"), nullptr);
  EXPECT_TRUE(m.globals.empty());
  EXPECT_TRUE(m.externs.empty());
  EXPECT_FALSE(m.init_fn.has_value());
}

TEST(LowerHello, EmptyProgramInTestModeReportsThroughMain) {
  Module m = lower_ok("", true);
  const std::string harness = R"dump(fn main params=[]
  Call { dest: Some(Local(LocalId(0))), callee: "__vesk_test_report", args: [], ret_ty: I64 }
  Cast { dest: Local(LocalId(1)), value: Use(Local(LocalId(0))), ty: I32 }
  -> Return(Some(Use(Local(LocalId(1)))))
)dump";
  EXPECT_EQ(dump_module(m), harness + kAnyRecordFns);
}

}  // namespace
}  // namespace vevez::ir::testing
