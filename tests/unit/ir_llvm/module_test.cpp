#include <gtest/gtest.h>

#include "ir/llvm/printer.h"
#include "ir/llvm/text.h"
#include "llvm_check.h"

namespace vevez::ir::llvm {
namespace {

Module hello_module() {
  Module m("hello");
  Body main(0, "main", IrType::void_(), false);
  main.exported = true;
  BlockId entry = main.new_block("entry");
  main.push_inst(entry,
                 Inst::Call{std::nullopt,
                            "printf",
                            {Operand::constant(Const::str("Hello, world!\n"), IrType::str())},
                            IrType::i32()},
                 std::nullopt);
  main.set_terminator(entry, Terminator::Return{});
  m.functions.push_back(std::move(main));
  return m;
}

TEST(PrintModule, HelloIsValidIr) {
  std::string text = print_module(hello_module(), {});
  EXPECT_NE(text.find("define i32 @main(i32 %__argc, ptr %__argv) {\nentry_0:\n"
                      "  call void @__vesk_set_args(i32 %__argc, ptr %__argv)\n"),
            std::string::npos)
      << text;
  std::string id = std::to_string(string_constant_id("Hello, world!\n"));
  EXPECT_NE(text.find("  call i32 (ptr, ...) @printf(ptr @str_" + id + ")\n  ret i32 0\n}\n"), std::string::npos);
  EXPECT_NE(text.find("@str_" + id + " = private unnamed_addr constant [15 x i8] c\"Hello, world!\\0A\\00\", align 1\n"),
            std::string::npos);
  EXPECT_VALID_IR(text);
}

}  // namespace
}  // namespace vevez::ir::llvm
