#pragma once
// Runs the LLVM assembler over printed text: the text is valid IR when it
// assembles without a message.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/process.h"

namespace vevez::ir::llvm::testing {

inline constexpr const char* kLlvmAs = "/usr/bin/llvm-as-19";

inline bool have_llvm_as() { return ::access(kLlvmAs, X_OK) == 0; }

// Empty when the text assembles, else the assembler's message.
inline std::string assemble_errors(const std::string& text) {
  process::Command cmd;
  cmd.argv = {kLlvmAs, "-o", "/dev/null", "-"};
  cmd.capture_stdout = true;
  cmd.capture_stderr = true;
  cmd.stdin_text = text;
  auto result = process::run(cmd);
  if (!result.ok()) return "could not start llvm-as";
  if (result->status.success()) return "";
  return result->err.empty() ? "llvm-as failed" : result->err;
}

}  // namespace vevez::ir::llvm::testing

#define EXPECT_VALID_IR(text)                                                         \
  do {                                                                                \
    if (!::vevez::ir::llvm::testing::have_llvm_as()) GTEST_SKIP() << "no llvm-as-19"; \
    std::string ir_text_ = (text);                                                    \
    std::string errors_ = ::vevez::ir::llvm::testing::assemble_errors(ir_text_);      \
    EXPECT_EQ(errors_, "") << ir_text_;                                               \
  } while (0)
