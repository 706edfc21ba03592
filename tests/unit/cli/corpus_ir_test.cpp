// Every source of the end-to-end corpus that checks clean and lowers is printed
// as LLVM IR that the verifier and the LLVM assembler accept, so no invalid IR
// reaches clang unnoticed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ir/llvm/printer.h"
#include "ir/lower/lower.h"
#include "ir/verify.h"
#include "parser/front_end.h"
#include "semantic/checker.h"
#include "support/file.h"
#include "support/process.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLlvmAs = "/usr/bin/llvm-as-19";

std::string assemble_errors(const std::string& text) {
  process::Command cmd;
  cmd.argv = {kLlvmAs, "-o", "/dev/null", "-"};
  cmd.capture_stdout = true;
  cmd.capture_stderr = true;
  cmd.stdin_text = text;
  auto result = process::run(cmd);
  if (!result.ok()) return "could not start llvm-as";
  return result->status.success() ? "" : result->err;
}

TEST(CorpusIr, EveryLoweredSourcePrintsValidIr) {
  if (::access(kLlvmAs, X_OK) != 0) GTEST_SKIP() << "no llvm-as-19";
  size_t printed = 0;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(VEVEZ_SOURCE_DIR) / "tests" / "cases")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".vesk") continue;
    auto text = file::read_text(entry.path().string());
    if (!text) continue;
    ParsedFile parsed = parse_text(*text);
    if (!parsed.lex_errors.empty() || !parsed.parse_errors.empty()) continue;
    CheckResult checked = check_program(parsed.program, CheckOptions{entry.path().parent_path()});
    if (!checked.errors.empty()) continue;
    ir::LowerOptions options;
    options.module_name = entry.path().stem().string();
    options.base_dir = entry.path().parent_path().string();
    auto lowered = ir::lower_program(parsed.program, checked.facts, options);
    if (!lowered) continue;
    auto verified = ir::verify_module(*lowered);
    EXPECT_TRUE(verified.ok()) << entry.path() << ": " << (verified.ok() ? "" : verified.error());
    const std::string llvm_text = ir::llvm::print_module(*lowered, ir::llvm::PrintOptions{});
    EXPECT_EQ(assemble_errors(llvm_text), "") << entry.path();
    ++printed;
  }
  // The corpus holds far more programs than this; fewer means the walk broke.
  EXPECT_GT(printed, 60u);
}

}  // namespace
}  // namespace vevez
